#pragma once

#include <QtGlobal>

namespace orvanta::bench {

// The resident memory of this process, through the one facility per system that can also forget
// its high-water mark. Where there is none, every call returns -1 and peaks are not reported.
qint64 residentBytes();
qint64 peakResidentBytes();
// Makes the high-water mark the present resident size.
bool resetPeakResidentBytes();

// Fixes the allocator's thresholds for giving memory back to the system where they move with
// what was freed before (glibc), so that no case runs faster or slower for the cases before it:
// each one gets fresh memory as a program that reads a file once does.
void fixAllocatorThresholds();
// Gives the memory the allocator holds free back to the system, so that what runs next starts
// from fresh memory whatever ran before it.
void releaseFreeMemory();

} // namespace orvanta::bench
