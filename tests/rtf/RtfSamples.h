#pragma once
// RTF as common word processors write it, shared by the reader tests and the mutation run.
#include <string>
#include <vector>

namespace rtfsamples {

struct Sample {
    const char* name;
    std::string rtf;
};

// Whole documents in the styles of a rich-edit control, a desktop word processor and an office
// suite, plus small documents that exercise one feature each.
const std::vector<Sample>& All();
const Sample& ByName(const char* name);

} // namespace rtfsamples
