// Aligned tables: column widths counted in bytes, cells padded by characters.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vokt::cmd::job {

void printAlignedTable(std::ostream& out, const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows);

// The same table with every row as wide as the header: `cells` holds the rows one after the
// other, header.size() cells each. The table is written to `out` at once.
void printAlignedCells(std::ostream& out, const std::vector<std::string_view>& header,
                       const std::vector<std::string_view>& cells);

}  // namespace vokt::cmd::job
