#pragma once
// What the model keeps while the rest of a large folder comes in
// (PTxShListModelGrowth.cpp): the entries read and not yet shown, in sorted
// runs, and the merge under way.

#include "platform/shell/PTxShFolderRead.h"
#include "platform/shell/PTxShListModel.h"

#include <deque>
#include <memory>
#include <vector>

struct PTxShListModel::Growth {
    std::unique_ptr<PTxShFolderRead> read;
    std::vector<ShellEntry*> unsorted; // read, in no run yet
    // Sorted runs, each less than half the one before once merged in.
    std::vector<std::vector<ShellEntry*>> runs;
    // The merge under way: of the last two runs, or of the shown rows with
    // the one run left (then with the rows' bits beside).
    bool merging = false;
    bool withShown = false;
    std::vector<ShellEntry*> out;
    std::vector<quint8> outBits;
    size_t a = 0;
    size_t b = 0;
    quint64 rowsVersion = 0; // the rows a merge with them began on

    size_t pending() const
    {
        size_t n = unsorted.size();
        for (const auto& run : runs)
            n += run.size();
        return n;
    }
};
