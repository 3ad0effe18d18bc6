// What differs from copy to copy of a mesh, fed per instance from the copy buffer: every copy of
// a mesh is one instanced draw, and each takes its own record. The C++ side writes CopyRecord and
// describes these inputs (src/render/ShaderInterface.h, CopyBuffers.cpp); a test holds the
// locations against each other.
//
// Per-instance inputs rather than a storage buffer read by gl_InstanceIndex: lavapipe's vertex
// stage took nearly twice as long reading the records from a storage buffer (a profile of a
// 500-animal crowd's start view), where it fetches per-instance inputs once for each instance.
layout(location = 6) in mat4 inCopyModel;          // mesh → world, locations 6 to 9
layout(location = 10) in mat3 inCopyNormalMatrix;  // transpose(inverse(model)), 10 to 12
layout(location = 13) in vec4 inCopyTint;          // multiplies the final colour
