#pragma once
// Copies of one animal share their geometry on the device: the first copy of a mesh uploads its
// vertex and index buffers, every later copy of the same mesh takes the same buffers, and the
// last copy to go destroys them. A crowd of 500 chickens then makes the chicken's buffers once,
// not 500 times (each buffer is an allocation of its own).
#include <functional>
#include <map>

#include <tavrin/Geometry.h>

class GeometryShare {
public:
    using Upload = std::function<GeometryBuffers(const GeometryData&)>;
    using Destroy = std::function<void(const GeometryBuffers&)>;

    GeometryShare(Upload upload, Destroy destroy);
    // The buffers of `mesh`: uploaded for the first copy, the same ones again for every copy
    // after it, as long as the record at that address is not changed (see forgetSources).
    GeometryBuffers upload(const GeometryData& mesh);
    // One copy lets go of its buffers; the last one destroys them. Buffers this share did not
    // hand out (or empty ones) are destroyed at once.
    void release(const GeometryBuffers& buffers);
    // The records handed to upload may change from here on (the static chicken is the walking
    // one at a tenth of its size): later uploads start afresh. Buffers handed out stay shared.
    void forgetSources();
    size_t buffersAlive() const { return users_.size(); }

private:
    Upload upload_;
    Destroy destroy_;
    std::map<const GeometryData*, GeometryBuffers> bySource_;
    std::map<VkBuffer, int> users_;  // by the positions buffer, which every upload has
};
