// Outline graphs from the input: a few item objects whose /First, /Next, /Last, /Count and
// /Title come from the bytes (cycles, shared children, chains that come back, odd titles),
// optionally a long /First chain past the nesting bound. Whatever the load gives, the items
// read must form a tree whose visible rows, walked depth-first through the expanded items,
// are what GetCount and GetItem report, also after SetExpanded and GetItem in any order.
#include "FuzzFeed.h"
#include "FuzzReader.h"
#include "TestPdfBuilder.h"

#include "annotations/PdfOutline.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

const int kItems = 10;
// Item objects are 4 .. 4 + kItems - 1; the deep chain follows them.
const int kFirstItem = 4;

void Check(bool ok)
{
    if (!ok)
        abort();
}

std::string Ref(uint8_t byte)
{
    // One in eleven names an object that is not there.
    int n = byte % (kItems + 1);
    return std::to_string(n == kItems ? 999 : kFirstItem + n) + " 0 R";
}

std::string Title(CFuzzReader& in)
{
    static const char* const kTitles[] = {"(t)", "<FEFF0041>", "<FEFF00>", "<FE>", "()", "<FEFFD800>", "7", "(\\351)"};
    return kTitles[in.Byte() % 8];
}

std::string Item(CFuzzReader& in)
{
    std::string s = "<< ";
    uint8_t mask = in.Byte();
    if (mask & 1)
        s += "/Title " + Title(in) + " ";
    if (mask & 2)
        s += "/First " + Ref(in.Byte()) + " ";
    if (mask & 4)
        s += "/Next " + Ref(in.Byte()) + " ";
    if (mask & 8)
        s += "/Last " + Ref(in.Byte()) + " ";
    if (mask & 16)
        s += "/Count " + std::to_string(static_cast<int8_t>(in.Byte())) + " ";
    if (mask & 32)
        s += "/F " + std::to_string(in.Byte() % 8) + " ";
    if (mask & 64)
        s += "/Dest [3 0 R /XYZ 0 0 0] ";
    return s + ">>";
}

// The visible rows of the items read, by a depth-first walk through the expanded ones.
std::vector<CPdfOutlineItem*> Rows(const CPdfOutline& outline)
{
    std::vector<CPdfOutlineItem*> rows;
    std::vector<CPdfOutlineItem*> stack;
    auto pushChain = [&](CPdfOutlineItem* pFirst) {
        size_t at = stack.size();
        for (CPdfOutlineItem* p = pFirst; p; p = p->GetNext())
            stack.insert(stack.begin() + static_cast<long>(at), p);
    };
    pushChain(outline.GetFirst());
    while (!stack.empty()) {
        CPdfOutlineItem* pItem = stack.back();
        stack.pop_back();
        rows.push_back(pItem);
        if (pItem->IsExpanded())
            pushChain(pItem->GetFirstChild());
    }
    return rows;
}

// Every item below the first ones, for SetExpanded on hidden items too.
std::vector<CPdfOutlineItem*> AllItems(const CPdfOutline& outline)
{
    std::vector<CPdfOutlineItem*> all, work;
    for (CPdfOutlineItem* p = outline.GetFirst(); p; p = p->GetNext())
        work.push_back(p);
    while (!work.empty()) {
        CPdfOutlineItem* pItem = work.back();
        work.pop_back();
        all.push_back(pItem);
        for (CPdfOutlineItem* c = pItem->GetFirstChild(); c; c = c->GetNext()) {
            Check(c->GetParent() == pItem);
            work.push_back(c);
        }
        Check(all.size() <= kItems + CPdfOutline::kMaxDepth + 8);
    }
    return all;
}

void CheckRows(CPdfOutline& outline)
{
    std::vector<CPdfOutlineItem*> rows = Rows(outline);
    Check(outline.GetCount() == static_cast<int>(rows.size()));
    for (size_t n = 0; n < rows.size(); ++n)
        Check(outline.GetItem(static_cast<int>(n)) == rows[n]);
    Check(outline.GetItem(static_cast<int>(rows.size())) == nullptr);
    Check(outline.GetItem(-1) == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool bSilent = (FuzzSilenceLog(), true);
    (void)bSilent;
    CFuzzReader in{data, size};
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>",
                                        "<< /Type /Pages /Kids [] /Count 0 >>",
                                        "<< /Type /Outlines /First " + Ref(in.Byte()) + " >>"};
    for (int i = 0; i < kItems; ++i)
        objects.push_back(Item(in));
    // A long /First chain from the last item, past the nesting bound when the byte says so.
    int nChain = in.Byte() % 2 ? CPdfOutline::kMaxDepth + 4 : 0;
    for (int i = 0; i < nChain; ++i) {
        int nObject = kFirstItem + kItems + i;
        objects.push_back("<< /Title (d) /Count 1 /First " + std::to_string(nObject + 1) + " 0 R >>");
    }
    if (nChain) {
        objects.push_back("<< /Title (end) >>");
        objects[kFirstItem + kItems - 2] = "<< /Title (chain) /First " + std::to_string(kFirstItem + kItems) + " 0 R >>";
    }
    STestDocument doc = OpenPdfBytes(BuildPdf(objects));
    if (doc.status != PDF_OK)
        return 0;
    CPdfOutline outline;
    int status = outline.Load(doc.document.get());
    Check(status <= 0);
    std::vector<CPdfOutlineItem*> all = AllItems(outline);
    CheckRows(outline);
    while (!in.Empty() && !all.empty()) {
        uint8_t op = in.Byte();
        if (op % 3 == 0) {
            all[in.Byte() % all.size()]->SetExpanded(in.Byte() % 2);
        } else if (op % 3 == 1) {
            int n = in.Byte() % (all.size() + 1);
            std::vector<CPdfOutlineItem*> rows = Rows(outline);
            CPdfOutlineItem* pItem = outline.GetItem(n);
            Check(n < static_cast<int>(rows.size()) ? pItem == rows[n] : pItem == nullptr);
        } else {
            CheckRows(outline);
        }
    }
    CheckRows(outline);
    return 0;
}
