// bmProgressTracker: the tracker of one job of a waiting window, also what the output-file handler and the export
// writers report to.
#pragma once

#include "run/bmJobProgressTrackerBase.h"

// The job's thread moves it, the waiting window's timer reads it and the
// window's Cancel sets its cancelled flag. It owns one sub progress, created
// with it on the sub-range (0 .. 100 at 0) and reading its cancelled flag:
// nested work always reports through that one tracker. Not to be confused with
// the foundation's BmProgressTracker, the base of every tracker.
class bmProgressTracker : public bmJobProgressTrackerBase {
public:
    bmProgressTracker();
    ~bmProgressTracker() override;

    // The one sub progress, not registered in the list of sub-interfaces: it
    // stays this tracker's, and releasing it leaves it in place.
    BmProgressInterface* AcquireSubProgressInterface() override;
    // A new sub progress on the current sub-range and sub position replaces the old one.
    BmProgressInterface* GenerateNewSubProgressInterface() override;
};
