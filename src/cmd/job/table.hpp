// Aligned tables: column widths counted in bytes, cells padded by characters.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vokt::cmd::job {

void printAlignedTable(std::ostream& out, const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows);

}  // namespace vokt::cmd::job
