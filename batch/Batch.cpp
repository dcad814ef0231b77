// RunBatch: the mode of the command line handed to the file that runs it, and running out of
// memory said as any other failure. The modes are in this folder, one file each (BatchModes.h);
// what they share is in BatchCommon.
#include "batch/Batch.h"

#include <new>
#include <ostream>

#include "base/Outcome.h"

#include "batch/BatchModes.h"

namespace kalomer {

int RunBatch(const CommandLine& line, BatchStreams io, const FileFaults& faults, const StateFolder& state,
             const std::string& pathList, const BoardClock& clock, const EditorSetting& editor) {
    using Mode = CommandLine::Mode;
    try {
        switch (line.mode) {
            case Mode::Agenda:
            case Mode::Schedules:
            case Mode::Diff: return batch::AcrossNodes(line, io, faults, state, pathList, clock);
            case Mode::List:
            case Mode::Export: return batch::ListOrExport(line, io, faults, state, pathList);
            case Mode::Import:
            case Mode::Change:
            case Mode::Check: return batch::WriteNodes(line, io, faults, state, pathList);
            case Mode::History: return batch::ListHistory(line, io, pathList);
            case Mode::Undo: return batch::UndoSave(line, io, faults, state, pathList);
            case Mode::EditInEditor: return batch::EditNode(line, io, faults, state, pathList, editor);
            default: return exitstatus::Usage;
        }
    } catch (const std::bad_alloc&) {
        // Out of memory is a failure like any other: said, and nothing written half-way.
        io.err << "kalomer: out of memory; nothing was saved\n";
        return exitstatus::NothingSaved;
    }
}

}  // namespace kalomer
