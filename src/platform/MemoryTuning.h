#pragma once
// Process-wide allocator settings for a game whose frames are drawn by a software Vulkan driver.

// Keeps memory the C library's allocator gets back from large frees instead of returning it to
// the kernel at once. A software driver (lavapipe) allocates and frees large blocks every frame;
// with glibc's default thresholds that memory goes back to the kernel and faults back in page by
// page on the next frame, which made the frames of a 50-animal scene about 2.5 times as long
// here. Does nothing where the allocator has no such knobs.
// Call once, early in main.
void keepFreedMemoryForReuse();
