/*
 * Counts the users of each positions buffer in one map and finds buffers by mesh address in
 * another, so the counts outlive forgetSources and release still works for records long forgotten.
 */
#include "render/GeometryShare.h"

#include <utility>

GeometryShare::GeometryShare(Upload upload, Destroy destroy) : upload_(std::move(upload)), destroy_(std::move(destroy))
{}

GeometryBuffers GeometryShare::upload(const GeometryData& mesh)
{
    const auto found = bySource_.find(&mesh);
    if (found != bySource_.end()) {
        ++users_[found->second.positionsBuffer];
        return found->second;
    }
    const GeometryBuffers buffers = upload_(mesh);
    // An upload that made nothing is nothing to share.
    if (buffers.positionsBuffer == VK_NULL_HANDLE) return buffers;
    bySource_.emplace(&mesh, buffers);
    users_[buffers.positionsBuffer] = 1;
    return buffers;
}

void GeometryShare::release(const GeometryBuffers& buffers)
{
    const auto found = users_.find(buffers.positionsBuffer);
    if (found == users_.end()) {
        destroy_(buffers);
        return;
    }
    // Three copies count 3, 2, 1, and only the third release goes on to erase and destroy.
    if (--found->second > 0) return;
    users_.erase(found);
    // After forgetSources there may be no entry to find; the loop then ends empty-handed.
    for (auto it = bySource_.begin(); it != bySource_.end(); ++it) {
        if (it->second.positionsBuffer == buffers.positionsBuffer) {
            bySource_.erase(it);
            break;
        }
    }
    destroy_(buffers);
}

void GeometryShare::forgetSources() { bySource_.clear(); }
