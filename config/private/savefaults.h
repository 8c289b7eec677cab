#pragma once

// The seam through which tests make one step of a save fail, as a real fault would. Real saves
// pass no faults: nothing here is needed to save a file.
//
// A test hands SaveOptions to a SaveSession (or an editor's setSaveOptions()). Before each step
// the session asks `faults` what to do; the answer fails the step, or cuts one write short:
//
//     SaveOptions options{[](SaveStep step) { return step == SaveStep::Flush; }};       // "injected failure"
//     SaveOptions options{[](SaveStep step) {
//         return step == SaveStep::Flush ? SaveFault::systemError(EIO) : SaveFault();  // the system's EIO
//     }};

#include <functional>

namespace orvanta {

// The steps of replacing a file. Lock to Commit stand in the order a save reaches them; the
// steps numbered after them came later: Close between Flush and Commit, SyncFolder after Commit,
// and Attributes after Create, once for each attribute given. Write is asked for each write.
enum class SaveStep {
    Lock,       // taking the target's lock
    Create,     // making the new file beside the target
    Write,      // each write of a piece of the text
    Flush,      // writing the new file through to the disk (fdatasync, FlushFileBuffers)
    Commit,     // putting the new file in the target's place (rename, ReplaceFileW)
    Close,      // closing the new file, after the flush
    SyncFolder, // writing the folder, and so the replacement, through to the disk
    Attributes, // giving the new file each of the old one's extended attributes
};

// What a fault does to the step it is asked for.
struct SaveFault
{
    enum class Effect { None, Fail, SystemError, ShortWrite };

    // true: the step fails with the reason "injected failure"; false: it runs as it would.
    SaveFault(bool fails = false) : effect(fails ? Effect::Fail : Effect::None) {} // NOLINT: implicit on purpose
    // The step fails as if the system had answered `code` (errno, or GetLastError() on Windows).
    static SaveFault systemError(long code)
    {
        SaveFault fault(true);
        fault.effect = Effect::SystemError;
        fault.code = code;
        return fault;
    }
    // At Write: the system takes only half of the piece, as a write cut short by a signal or a
    // full disk does; the rest is written by the next call.
    static SaveFault shortWrite()
    {
        SaveFault fault(true);
        fault.effect = Effect::ShortWrite;
        return fault;
    }

    Effect effect = Effect::None;
    long code = 0;
};

// Asked before each step; the default answer lets it run.
using SaveFaults = std::function<SaveFault(SaveStep step)>;

// How one save runs; the defaults are those of every real save.
struct SaveOptions
{
    SaveFaults faults; // empty: none
};

} // namespace orvanta
