#ifndef VELLUM_FONTS_SFNT_POSTSCRIPTTABLESUBSETTER_H
#define VELLUM_FONTS_SFNT_POSTSCRIPTTABLESUBSETTER_H

#include "fonts/sfnt/PostScriptTable.h"
#include "fonts/sfnt/Subsetter.h"

#include <string>
#include <vector>

namespace sfnt {

// Writes a post table: the source's 32-byte header, and for a list of names a version 2.0
// table naming standard glyphs by their index and storing the others, each once per glyph.
class PostScriptTableBuilder {
public:
    PostScriptTableBuilder() : m_header(PostScriptTable::kHeaderSize, 0) {}
    virtual ~PostScriptTableBuilder() = default;

    void CopyHeader(const PostScriptTable& source);
    void SetVersion(uint32_t nVersion);
    void SetGlyphNames(const std::vector<std::string>& names) { m_names = names; }
    // False when the names need more custom indices than 16 bits hold.
    virtual bool Build(std::vector<uint8_t>* pOut) const;

private:
    std::vector<uint8_t> m_header;
    std::vector<std::string> m_names;
};

// post for the kept glyphs. Without a usable source table none is written. When a kept glyph
// has no name (or the names do not fit a version 2.0 table), and for versions other than 1.0
// and 2.0, the table is the source's header as version 3.0: no names rather than stale ones.
class PostScriptTableSubsetter : public TableSubsetterImpl {
public:
    PostScriptTableSubsetter();
    bool Subset(Subsetter& subsetter, const Font& font, Font::Builder& builder) override;
};

} // namespace sfnt

#endif
