/*
 * Rebuilds the post table for a font whose glyphs were renumbered. The subsetter looks up names by
 * old glyph id, in new glyph order, and hands the list to the builder, which lays out a version
 * 2.0 table behind the source's header. If a name is missing, the list is empty or the build
 * fails, the same builder is used again without names and yields the bare header as version 3.0.
 */
#include "fonts/sfnt/PostScriptTableSubsetter.h"

#include "fonts/sfnt/MacGlyphNames.h"
#include "fonts/sfnt/Tag.h"

#include <string.h>
#include <unordered_map>

namespace sfnt {

namespace {

const uint32_t kPostTags[] = {Tag::post};

// Built on the first call and shared by later ones. Should a name occur twice in the list, emplace
// keeps its lowest index.
const std::unordered_map<std::string, uint16_t>& StandardIndices()
{
    static const std::unordered_map<std::string, uint16_t> indices = [] {
        std::unordered_map<std::string, uint16_t> map;
        for (unsigned i = 0; i < kMacGlyphNameCount; ++i)
            map.emplace(kMacGlyphNames[i], static_cast<uint16_t>(i));
        return map;
    }();
    return indices;
}

} // namespace

void PostScriptTableBuilder::CopyHeader(const PostScriptTable& source)
{
    if (source.IsValid())
        memcpy(m_header.data(), source.Data().Data(), PostScriptTable::kHeaderSize);
}

// Matters only for a table without names: with names, Build writes version 2.0 into its output
// whatever was set here.
void PostScriptTableBuilder::SetVersion(uint32_t nVersion)
{
    WriteULong(m_header, 0, nVersion);
}

bool PostScriptTableBuilder::Build(std::vector<uint8_t>* pOut) const
{
    if (m_names.empty()) {
        *pOut = m_header;
        return true;
    }
    const auto& standard = StandardIndices();
    std::vector<uint16_t> indices;
    std::vector<uint8_t> custom;
    // Custom names are numbered from kMacGlyphNameCount on, in the order their strings are
    // appended, so index minus that count gives a string's position.
    size_t nNext = kMacGlyphNameCount;
    for (const std::string& name : m_names) {
        auto it = standard.find(name);
        if (it != standard.end()) {
            indices.push_back(it->second);
            continue;
        }
        // Names are stored with a length byte; the index must fit 16 bits.
        if (nNext > 0xFFFF || name.size() > 255)
            return false;
        custom.push_back(static_cast<uint8_t>(name.size()));
        custom.insert(custom.end(), name.begin(), name.end());
        indices.push_back(static_cast<uint16_t>(nNext++));
    }
    size_t n = m_names.size();
    if (n > 0xFFFF)
        return false;
    // The output is first touched here, so a build that fails leaves it as it was.
    std::vector<uint8_t>& out = *pOut;
    // Header, 2-byte glyph count, then 2 bytes per glyph. Three glyphs, one of them with the
    // custom name "abc", take 34 + 6 = 40 bytes, and 4 more for the length byte and text.
    out.assign(34 + 2 * n, 0);
    memcpy(out.data(), m_header.data(), PostScriptTable::kHeaderSize);
    WriteULong(out, 0, PostScriptTable::kVersion2);
    WriteUShort(out, 32, static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i)
        WriteUShort(out, 34 + 2 * i, indices[i]);
    out.insert(out.end(), custom.begin(), custom.end());
    return true;
}

PostScriptTableSubsetter::PostScriptTableSubsetter() : TableSubsetterImpl(kPostTags, 1) {}

bool PostScriptTableSubsetter::Subset(Subsetter& subsetter, const Font& font, Font::Builder& builder)
{
    PostScriptTable post(font.GetTable(Tag::post));
    // A table shorter than its header counts as absent: none is written.
    if (!post.IsValid())
        return true;
    PostScriptTableBuilder table;
    table.CopyHeader(post);
    std::vector<uint8_t> data;
    bool bNamed = post.Version() == PostScriptTable::kVersion1 || post.Version() == PostScriptTable::kVersion2;
    if (bNamed) {
        std::vector<std::string> names;
        names.reserve(subsetter.NewToOldGlyphs().size());
        std::string name;
        for (int nOld : subsetter.NewToOldGlyphs()) {
            if (!post.GlyphName(nOld, &name)) {
                bNamed = false;
                break;
            }
            names.push_back(name);
        }
        // Without glyphs a version 2.0 header would promise a count it lacks.
        bNamed = bNamed && !names.empty();
        if (bNamed) {
            table.SetGlyphNames(names);
            bNamed = table.Build(&data);
        }
    }
    if (!bNamed) {
        table.SetGlyphNames({});
        table.SetVersion(PostScriptTable::kVersion3);
        // Without names Build just copies the header and cannot fail, so its result is not
        // checked.
        table.Build(&data);
    }
    builder.NewTableBuilder(Tag::post) = std::move(data);
    return true;
}

} // namespace sfnt
