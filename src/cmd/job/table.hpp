// Aligned tables: column widths counted in bytes, cells padded by characters. Cells hold peer
// text: they are measured and written in their visible form (util::Visible).
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vokt::cmd::job {

void printAlignedTable(std::ostream& out, const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows);

// The same table of `rows` rows as wide as the header: cells(i, row) fills row i's
// header.size() cells. It is written to `out` in pieces of some kilobytes as it is laid out.
void printAlignedRows(std::ostream& out, const std::vector<std::string_view>& header, size_t rows,
                      const std::function<void(size_t, std::string_view*)>& cells);

}  // namespace vokt::cmd::job
