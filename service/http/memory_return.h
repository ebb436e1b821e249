#pragma once

namespace roomcard {

/// Hands memory that the allocator keeps free back to the system. Called when a flood of
/// connections has ended, so that the pages their requests took do not stay with the process
/// for months. Does nothing where the allocator returns memory by itself.
void returnFreeMemory();

}  // namespace roomcard
