#pragma once
// Render toggles: process-wide, set from the renderer settings at start-up, changed by the key
// callback, read when the main pass is recorded. They survive round restarts.
struct RenderToggles {
    int wireframeMode = 0;  // 0 fill, 1 line
    int cullingMode = 0;    // 0 none, 1 back faces, 2 front faces
    bool showNormals = false;
    bool showTexCoords = false;
    // The framebuffers test depth, so a closed mesh's far side never shows through its near side
    // and need not be drawn (set from the renderer settings, not toggled).
    bool closedMeshesHideTheirInsides = true;
};
extern RenderToggles renderToggles;
