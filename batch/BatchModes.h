// The modes without a terminal, each in a file of its own in this folder, as RunBatch calls them
// for the mode of the command line. Each gives the exit status, and says every refusal and fault
// as one line on the error stream.
#pragma once

#include <string>

#include "files/FileFaults.h"
#include "files/StateFolder.h"

#include "batch/Batch.h"
#include "batch/CommandLine.h"

namespace kalomer::batch {

// --list and --export of each node of the line (ListExport.cpp).
int ListOrExport(const CommandLine& line, BatchStreams io, const FileFaults& faults, const StateFolder& state,
                 const std::string& pathList);

// --import, --set, --delete and --append of each node of the line, and --check of a JSON text
// (WriteModes.cpp).
int WriteNodes(const CommandLine& line, BatchStreams io, const FileFaults& faults, const StateFolder& state,
               const std::string& pathList);

// --history of a node, and --undo of one of its saves (HistoryModes.cpp).
int ListHistory(const CommandLine& line, BatchStreams io, const std::string& pathList);
int UndoSave(const CommandLine& line, BatchStreams io, const FileFaults& faults, const StateFolder& state,
             const std::string& pathList);

// --edit of a node's JSON in the operator's own editor (EditMode.cpp).
int EditNode(const CommandLine& line, BatchStreams io, const FileFaults& faults, const StateFolder& state,
             const std::string& pathList, const EditorSetting& editor);

// --agenda, --check of NODES and --diff, which read many nodes and write none (AcrossNodes.cpp).
int AcrossNodes(const CommandLine& line, BatchStreams io, const FileFaults& faults, const StateFolder& state,
                const std::string& pathList, const BoardClock& clock);

}  // namespace kalomer::batch
