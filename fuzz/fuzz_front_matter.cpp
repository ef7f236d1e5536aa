// The SKILL.md front-matter reader: the fence, libyaml under the depth, alias
// and directive limits, and the YAML 1.1 typing of plain scalars.

#include "FrontMatter.h"
#include "FuzzSupport.h"
#include "InstalledSkillsScanner.h"
#include "RemoteAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velmora;
    // SKILL.md files are read as strict UTF-8.
    const auto text = files::decodeUtf8(fuzz::bytes(data, size));
    if (!text) return 0;
    InstalledSkillsScanner::parseFrontmatter(*text);
    // The loader also without the fence, so that inputs reach it at once.
    frontmatter::loadDocument(*text);
    if (text->size() <= 256 && !text->contains(QLatin1Char('\n'))) frontmatter::resolvePlain(*text);
    return 0;
}
