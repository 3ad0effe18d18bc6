#pragma once
// Process-wide allocator settings for a game whose frames are drawn by a software Vulkan driver.

// Keeps memory the C library's allocator gets back from large frees instead of returning it to
// the kernel at once. A software driver (lavapipe) allocates and frees large blocks every frame;
// with glibc's default thresholds that memory goes back to the kernel and faults back in page by
// page on the next frame, which made the frames of a crowd of animals far longer. Does nothing
// where the allocator has no such knobs.
// Call once, early in main.
void keepFreedMemoryForReuse();

// Hands the free memory inside the allocator's heaps back to the system. For the rare moment
// after a burst of short-lived allocations (a shader reload compiles every pipeline while the old
// ones wait out the frames in flight): the heap otherwise stays at the burst's peak for good.
// Costs a walk over the heap. Does nothing where the allocator cannot do it.
void returnFreedMemoryToTheSystem();
