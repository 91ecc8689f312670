/*
 * Binds a page to its page object and works out what governs its display: crop box, user unit,
 * rotation, annotations and the open and close actions. Open finds the object number and calls
 * Reload, while OpenObject only binds and leaves Reload to the caller; a non-zero object number is
 * what marks the page as open. Reload loads the page dictionary once and fills the fields that
 * later size and matrix calculations read. Inherited keys go through FindInherited, one walk up
 * the /Parent chain that leaves a value and a status per key, which the box and rotation helpers
 * turn into numbers or fallbacks. GetBox, GetMediaBox and GetCropBox load the page again on each
 * call and leave those fields alone.
 */
#include "core/PdfPage.h"

#include "annotations/PdfAction.h"
#include "annotations/PdfAnnotation.h"
#include "core/PdfCatalog.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfMap.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"
#include "core/PdfTrace.h"

#include <math.h>
#include <string.h>

namespace {

// US Letter, for pages that name no media box anywhere.
const CPdfRect kDefaultMediaBox = {0, 0, 612, 792};

// The bounds may come in either order, because a box may name its corners reversed: Clamp(700,
// 612, 0) gives 612.
float Clamp(float v, float a, float b)
{
    float lo = fminf(a, b), hi = fmaxf(a, b);
    return v < lo ? lo : (v > hi ? hi : v);
}

bool CatalogReady(CPdfDocument* pDocument)
{
    return pDocument && pDocument->LoadCatalog() == PDF_OK && pDocument->GetCatalog()->GetDictionary();
}

// The value itself, or for a reference the object it names (held by the resolver); null when
// that cannot be loaded.
CPdfObject* Follow(CPdfDocument* pDocument, CPdfObject* pValue, CPdfIndirectObject* pResolver)
{
    // A direct value comes back as it is and leaves the resolver unused. A referenced object is
    // borrowed from the resolver, so the result must not outlive it unless the caller retains it.
    if (pValue->GetType() != PDF_TYPE_REFERENCE)
        return pValue;
    int n = 0, g = 0;
    static_cast<CPdfSimpleObject*>(pValue)->GetReference(&n, &g);
    return pDocument->LoadObject(n, g, pResolver) == PDF_OK ? pResolver->GetObject() : nullptr;
}

}  // namespace

CPdfPage::~CPdfPage()
{
    Close();
}

int CPdfPage::Open(CPdfDocument* pDocument, int nIndex)
{
    if (IsOpen())
        return PDF_ERR_BUSY;
    if (!CatalogReady(pDocument))
        return PDF_ERR_NOT_FOUND;
    m_pDocument = pDocument;
    int nNumber = 0, nGeneration = 0;
    int status = pDocument->FindPage(nIndex, &nNumber, &nGeneration);
    if (status != PDF_OK)
        return status;
    // Set only after FindPage succeeds, so an earlier failure leaves the page closed. When Reload
    // fails the page stays bound, and Close has to come before another Open.
    m_nNumber = nNumber;
    m_nGeneration = nGeneration;
    return Reload();
}

int CPdfPage::OpenObject(CPdfDocument* pDocument, int nNumber, int nGeneration)
{
    if (IsOpen())
        return PDF_ERR_BUSY;
    // Object number 0 means closed to IsOpen, so it cannot be bound.
    if (nNumber == 0)
        return PDF_ERR_WRONG_TYPE;
    if (!CatalogReady(pDocument))
        return PDF_ERR_NOT_FOUND;
    m_pDocument = pDocument;
    m_nNumber = nNumber;
    m_nGeneration = nGeneration;
    return PDF_OK;
}

int CPdfPage::Close()
{
    DeleteActions();
    ReleaseAnnotations();
    // Clearing the number is what closes the page. The crop box, user unit and rotation keep their
    // last values until they are loaded again.
    m_nNumber = 0;
    m_nGeneration = 0;
    return PDF_OK;
}

bool CPdfPage::OnWarning(int nStatus)
{
    PdfTrace("Unhandled warning: %d", nStatus);
    return false;
}

int CPdfPage::LoadPageDictionary(CPdfDictionary** ppDict)
{
    if (!IsOpen() || !m_pDocument)
        return PDF_ERR_INVALID;
    return PdfLoadDictionary(m_pDocument, m_nNumber, m_nGeneration, ppDict);
}

// Inherited values looked up together, released at the end of their scope.
struct CPdfPage::SInherited {
    // Upper bound for nKeys: the three arrays below are indexed by a key's position in the key
    // list.
    static const unsigned kMaxKeys = 3;

    SInherited(const char* const* ppKeyList, unsigned nKeyCount) : ppKeys(ppKeyList), nKeys(nKeyCount) {}
    SInherited(const SInherited&) = delete;
    SInherited& operator=(const SInherited&) = delete;
    ~SInherited()
    {
        // A slot is null when its key was not found or when its value was handed on to a caller,
        // as GetInheritedAttribute does.
        for (unsigned i = 0; i < nKeys; ++i)
            if (values[i])
                values[i]->Release();
    }

    // Takes the value found for key i: the caller gets an object of its own, as a fresh load
    // gives it, also from a shared kept node.
    void Take(unsigned i, CPdfObject* pValue, bool bShared)
    {
        found[i] = true;
        // A kept node is shared with other walks, so its value is cloned and the clone's own
        // status recorded. A value from a freshly loaded dictionary only needs a reference to
        // survive the release of that dictionary.
        if (bShared) {
            statuses[i] = pValue->Clone(&values[i]);
            return;
        }
        pValue->Retain();
        values[i] = pValue;
        statuses[i] = PDF_OK;
    }

    const char* const* ppKeys;
    unsigned nKeys;
    CPdfObject* values[kMaxKeys] = {};
    int statuses[kMaxKeys] = {};
    bool found[kMaxKeys] = {};
};

namespace {

int ReadBox(CPdfDocument* pDocument, int nStatus, CPdfObject* pValue, CPdfRect* pBox)
{
    // The lookup status goes first, since the value may be null when it is not PDF_OK. The output
    // box is written only after all four numbers have passed, so a failure leaves it as it was.
    if (nStatus != PDF_OK)
        return nStatus;
    CPdfIndirectObject resolver(pDocument);
    CPdfObject* pResolved = Follow(pDocument, pValue, &resolver);
    if (!pResolved || pResolved->GetType() != PDF_TYPE_ARRAY || static_cast<CPdfArray*>(pResolved)->Size() != 4)
        return PDF_ERR_INVALID;
    CPdfArray* pArray = static_cast<CPdfArray*>(pResolved);
    float v[4] = {0, 0, 0, 0};
    if (pArray->GetReals(v, 4, &resolver) != PDF_OK)
        return PDF_ERR_INVALID;
    for (float f : v)
        if (!isfinite(f))
            return PDF_ERR_INVALID;
    *pBox = CPdfRect{v[0], v[1], v[2], v[3]};
    return PDF_OK;
}

// Compares for difference and not for order, so a box with reversed corners still has area.
bool HasArea(const CPdfRect& box)
{
    return box.x1 != box.x2 && box.y1 != box.y2;
}

// A media box without area could never be drawn: it counts as unreadable.
CPdfRect MediaBoxOf(CPdfDocument* pDocument, int nStatus, CPdfObject* pValue)
{
    CPdfRect media = kDefaultMediaBox;
    if (ReadBox(pDocument, nStatus, pValue, &media) != PDF_OK || !HasArea(media))
        media = kDefaultMediaBox;
    return media;
}

// The crop box clamped into the media box; an unreadable crop box is no better than none, and
// neither is one left without area: the media box shows.
CPdfRect CropBoxOf(CPdfDocument* pDocument, const CPdfRect& media, int nStatus, CPdfObject* pValue)
{
    CPdfRect crop = media;
    if (ReadBox(pDocument, nStatus, pValue, &crop) != PDF_OK)
        crop = media;
    // With media 0 0 612 792, a crop of -10 -10 300 900 becomes 0 0 300 792. A crop of 700 0 800
    // 792 lies wholly outside: both its x values become 612, no area is left, and the media box is
    // returned.
    CPdfRect clamped = {Clamp(crop.x1, media.x1, media.x2), Clamp(crop.y1, media.y1, media.y2),
                        Clamp(crop.x2, media.x1, media.x2), Clamp(crop.y2, media.y1, media.y2)};
    return HasArea(clamped) ? clamped : media;
}

// 0, 90, 180 or 270 from /Rotate's value (0 without one).
int RotationOf(CPdfDocument* pDocument, int nStatus, CPdfObject* pValue, int* pRotation)
{
    *pRotation = 0;
    // Only a missing key counts as no rotation. Other lookup failures, such as a looping /Parent
    // chain, go back to the caller and make Reload fail.
    if (nStatus == PDF_ERR_NOT_FOUND)
        return PDF_OK;
    if (nStatus != PDF_OK)
        return nStatus;
    CPdfIndirectObject resolver(pDocument);
    CPdfObject* pNumber = Follow(pDocument, pValue, &resolver);
    long long nRotate = 0;
    float fRotate = 0;
    if (pNumber && !pNumber->IsContainer() && static_cast<CPdfSimpleObject*>(pNumber)->GetReal(&fRotate) == PDF_OK) {
        int nInteger = 0;
        // The integer is preferred because a float cannot hold every large integer exactly.
        // Otherwise a whole real such as 450.0 is reduced by fmodf to 90 before the cast, which
        // keeps even a huge real within range; 90.5 leaves the rotation at 0.
        if (static_cast<CPdfSimpleObject*>(pNumber)->GetInteger(&nInteger) == PDF_OK)
            nRotate = nInteger;
        else if (isfinite(fRotate) && fRotate == floorf(fRotate))
            nRotate = static_cast<long long>(fmodf(fRotate, 360.0f));
    }
    // In 64 bits, so that no /Rotate value overflows.
    long long nNormal = nRotate % 360;
    // The remainder keeps the sign of the dividend, so -90 stays -90 and becomes 270 here. A
    // result that is no quarter turn, such as 45, then counts as 0.
    if (nNormal < 0)
        nNormal += 360;
    *pRotation = nNormal % 90 == 0 ? static_cast<int>(nNormal) : 0;
    return PDF_OK;
}

// /UserUnit of the page itself (it is not inherited); 1 without a usable one.
float UserUnitOf(CPdfDocument* pDocument, CPdfDictionary* pPage)
{
    CPdfIndirectObject resolver(pDocument);
    float fUnit = 0;
    // A unit that is not finite and positive would make every size meaningless.
    if (pPage->GetReal("UserUnit", &fUnit, &resolver) == PDF_OK && isfinite(fUnit) && fUnit > 0)
        return fUnit;
    return 1.0f;
}

// What opening a page reads; the crop box needs the first two.
const char* const kGeometryKeys[] = {"MediaBox", "CropBox", "Rotate"};

}  // namespace

int CPdfPage::Reload()
{
    CPdfDictionaryHolder page;
    if (LoadPageDictionary(page.Out()) != PDF_OK)
        return PDF_ERR_INVALID;
    // All three keys are looked up in one walk. The indexes 0, 1 and 2 used below follow the order
    // of kGeometryKeys.
    SInherited geometry(kGeometryKeys, 3);
    FindInherited(page.Get(), &geometry);
    CPdfRect media = MediaBoxOf(m_pDocument, geometry.statuses[0], geometry.values[0]);
    m_cropBox = CropBoxOf(m_pDocument, media, geometry.statuses[1], geometry.values[1]);
    m_fUserUnit = UserUnitOf(m_pDocument, page.Get());
    int status = RotationOf(m_pDocument, geometry.statuses[2], geometry.values[2], &m_nRotation);
    if (status != PDF_OK)
        return status;
    // The document lock covers only the annotation list and is released before the status is
    // looked at, so a failed load does not keep it.
    status = m_pDocument->Lock();
    if (status != PDF_OK)
        return status;
    status = LoadAnnotations(page.Get());
    m_pDocument->Unlock();
    return status == PDF_OK ? LoadActions(page.Get()) : status;
}

void CPdfPage::DeleteActions()
{
    delete m_pOpenAction;
    delete m_pCloseAction;
    m_pOpenAction = nullptr;
    m_pCloseAction = nullptr;
}

int CPdfPage::LoadActions(CPdfDictionary* pPage)
{
    // Also resets both pointers to null, so a trigger that is absent below leaves no action from
    // an earlier load.
    DeleteActions();
    CPdfIndirectObject triggersResolver(m_pDocument);
    CPdfDictionary* pTriggers = nullptr;
    if (pPage->GetDictionary("AA", &pTriggers, &triggersResolver) != PDF_OK)
        return PDF_OK;
    struct {
        const char* pKey;
        CPdfAction** ppAction;
    } const kTriggers[] = {{"O", &m_pOpenAction}, {"C", &m_pCloseAction}};
    for (const auto& trigger : kTriggers) {
        CPdfIndirectObject resolver(m_pDocument);
        CPdfDictionary* pAction = nullptr;
        if (pTriggers->GetDictionary(trigger.pKey, &pAction, &resolver) != PDF_OK)
            continue;
        // Only running out of memory ends the load; any other failure skips this trigger and goes
        // on with the next.
        if (CPdfAction::Create(m_pDocument, pAction, trigger.ppAction) == PDF_ERR_NO_MEMORY)
            return PDF_ERR_NO_MEMORY;
    }
    return PDF_OK;
}

// The return value tells only whether the page itself loaded. Each key has its own result in
// statuses, so callers have to check both.
int CPdfPage::LoadInherited(SInherited* pInherited)
{
    CPdfDictionaryHolder page;
    if (LoadPageDictionary(page.Out()) != PDF_OK)
        return PDF_ERR_INVALID;
    FindInherited(page.Get(), pInherited);
    return PDF_OK;
}

void CPdfPage::FindInherited(CPdfDictionary* pPage, SInherited* pInherited)
{
    // Kept nodes leave out their /Kids.
    bool bKept = true;
    // A single request for /Kids makes the whole walk load its nodes afresh.
    for (unsigned i = 0; i < pInherited->nKeys; ++i)
        bKept = bKept && strcmp(pInherited->ppKeys[i], "Kids") != 0;
    // The holder gives up a reference when it moves to the next node, so the caller's dictionary
    // gets an extra one first.
    pPage->Retain();
    CPdfDictionaryHolder node;
    node.Reset(pPage);
    bool bShared = false;
    unsigned nLeft = pInherited->nKeys;
    CPdfSet<int, CPdfIntOrder> visited;
    // The page's own number goes in first, so a chain that leads back to the page is caught too:
    // page 10 with parent 5, whose parent is 10, ends with PDF_ERR_INVALID.
    int status = visited.Insert(m_nNumber);
    for (unsigned nLevel = 0; status == PDF_OK; ++nLevel) {
        for (unsigned i = 0; i < pInherited->nKeys; ++i) {
            // A key already found is not searched again, so the value nearest to the page wins
            // over those of its ancestors.
            CPdfObject* pValue = pInherited->found[i] ? nullptr : node.Get()->Find(pInherited->ppKeys[i]);
            if (pValue) {
                pInherited->Take(i, pValue, bShared);
                --nLeft;
            }
        }
        if (nLeft == 0)
            return;
        int nParent = 0, nGeneration = 0;
        if (node.Get()->GetReference("Parent", &nParent, &nGeneration) != PDF_OK) {
            status = PDF_ERR_NOT_FOUND;
            break;
        }
        // A /Parent chain that comes back or does not end is a malformed tree.
        if (nLevel >= kPdfMaxParentChain || visited.Find(nParent)) {
            status = PDF_ERR_INVALID;
            break;
        }
        status = visited.Insert(nParent);
        if (status != PDF_OK)
            break;
        status = bKept ? m_pDocument->LoadPageTreeNode(nParent, nGeneration, node.Out())
                       : PdfLoadDictionary(m_pDocument, nParent, nGeneration, node.Out());
        // A parent that cannot be loaded counts as a missing value, which lets callers use their
        // defaults; only PDF_ERR_INVALID is passed on as it is.
        if (status != PDF_OK && status != PDF_ERR_INVALID)
            status = PDF_ERR_NOT_FOUND;
        // The first node is the page's own dictionary and not shared; the ancestors are shared
        // when they come from the kept tree.
        bShared = bKept;
    }
    // Keys still missing get the reason the walk ended, while those found lower down keep their
    // own status.
    for (unsigned i = 0; i < pInherited->nKeys; ++i)
        if (!pInherited->found[i])
            pInherited->statuses[i] = status;
}

int CPdfPage::GetInheritedAttribute(const char* pKey, CPdfObject** ppValue)
{
    SInherited inherited(&pKey, 1);
    int status = LoadInherited(&inherited);
    if (status == PDF_OK)
        status = inherited.statuses[0];
    if (status != PDF_OK)
        return status;
    *ppValue = inherited.values[0];
    // Emptying the slot hands the reference to the caller; otherwise the destructor would release
    // it.
    inherited.values[0] = nullptr;
    return PDF_OK;
}

int CPdfPage::GetBox(const char* pKey, float* pX1, float* pY1, float* pX2, float* pY2)
{
    SInherited inherited(&pKey, 1);
    int status = LoadInherited(&inherited);
    CPdfRect box = {0, 0, 0, 0};
    if (status == PDF_OK)
        status = ReadBox(m_pDocument, inherited.statuses[0], inherited.values[0], &box);
    if (status != PDF_OK)
        return status;
    *pX1 = box.x1;
    *pY1 = box.y1;
    *pX2 = box.x2;
    *pY2 = box.y2;
    return PDF_OK;
}

// Succeeds even for a closed page or a failed lookup, giving the default box then.
int CPdfPage::GetMediaBox(float* pX1, float* pY1, float* pX2, float* pY2)
{
    CPdfRect media = kDefaultMediaBox;
    if (GetBox("MediaBox", &media.x1, &media.y1, &media.x2, &media.y2) != PDF_OK || !HasArea(media))
        media = kDefaultMediaBox;
    *pX1 = media.x1;
    *pY1 = media.y1;
    *pX2 = media.x2;
    *pY2 = media.y2;
    return PDF_OK;
}

int CPdfPage::GetCropBox(float* pX1, float* pY1, float* pX2, float* pY2)
{
    // Takes only the first two geometry keys, so MediaBox and CropBox have to stay at the front of
    // that list.
    SInherited boxes(kGeometryKeys, 2);
    CPdfRect crop = kDefaultMediaBox;
    if (LoadInherited(&boxes) == PDF_OK) {
        CPdfRect media = MediaBoxOf(m_pDocument, boxes.statuses[0], boxes.values[0]);
        crop = CropBoxOf(m_pDocument, media, boxes.statuses[1], boxes.values[1]);
    }
    *pX1 = crop.x1;
    *pY1 = crop.y1;
    *pX2 = crop.x2;
    *pY2 = crop.y2;
    return PDF_OK;
}

int CPdfPage::LoadRotation()
{
    const char* pKey = "Rotate";
    SInherited rotation(&pKey, 1);
    int status = LoadInherited(&rotation);
    if (status != PDF_OK) {
        m_nRotation = 0;
        return status;
    }
    return RotationOf(m_pDocument, rotation.statuses[0], rotation.values[0], &m_nRotation);
}

int CPdfPage::LoadUserUnit()
{
    m_fUserUnit = 1.0f;
    CPdfDictionaryHolder page;
    if (LoadPageDictionary(page.Out()) == PDF_OK)
        m_fUserUnit = UserUnitOf(m_pDocument, page.Get());
    return PDF_OK;
}

// Returns false and leaves the matrix untouched for an unrotated page, so callers that need one
// set the identity beforehand.
bool CPdfPage::GetRotationMatrix(CPdfMatrix* pMatrix) const
{
    return m_nRotation != 0 && PdfQuarterTurnMatrix(m_nRotation, pMatrix);
}

// Combines a freshly read crop box with the loaded user unit and rotation. A 612 by 792 page with
// unit 2 and rotation 90 gives 1584 by 1224.
int CPdfPage::GetContentSize(float* pWidth, float* pHeight)
{
    CPdfRect crop;
    int status = GetCropBox(&crop.x1, &crop.y1, &crop.x2, &crop.y2);
    if (status != PDF_OK)
        return status;
    float w = fabsf(crop.x2 - crop.x1) * m_fUserUnit, h = fabsf(crop.y2 - crop.y1) * m_fUserUnit;
    bool bTurned = m_nRotation == 90 || m_nRotation == 270;
    *pWidth = bTurned ? h : w;
    *pHeight = bTurned ? w : h;
    return PDF_OK;
}

int CPdfPage::MakeTransformMappingContentToRect(CPdfMatrix* pMatrix, float x, float y, float width, float height)
{
    if (!IsOpen())
        return PDF_ERR_INVALID;
    CPdfMatrix r = {1, 0, 0, 1, 0, 0};
    GetRotationMatrix(&r);
    const CPdfRect& box = m_cropBox;
    // Two opposite corners are enough, because a quarter turn keeps the box parallel to the axes.
    // The turn may swap which corner is lower, hence the minimum and maximum below.
    float ax = box.x1 * r.a + box.y1 * r.c + r.e, ay = box.x1 * r.b + box.y1 * r.d + r.f;
    float bx = box.x2 * r.a + box.y2 * r.c + r.e, by = box.x2 * r.b + box.y2 * r.d + r.f;
    float minX = fminf(ax, bx), minY = fminf(ay, by);
    float spanX = fmaxf(ax, bx) - minX, spanY = fmaxf(ay, by) - minY;
    // A crop box without area maps onto nothing.
    if (!(spanX > 0) || !(spanY > 0))
        return PDF_ERR_INVALID;
    // The negative y scale turns the page's upward axis into the device's downward one. For an
    // unrotated 612 by 792 box onto (0, 0, 306, 396) the scales are 0.5 and -0.5, so (0, 0) lands
    // at (0, 396) and (612, 792) at (306, 0). The user unit plays no part, since the target
    // rectangle sets the size.
    float sx = width / spanX, sy = -height / spanY;
    *pMatrix = CPdfMatrix{r.a * sx, r.b * sy, r.c * sx, r.d * sy, (r.e - minX) * sx + x, (r.f - minY) * sy + y + height};
    return PDF_OK;
}

int CPdfPage::GetResources(CPdfDictionary** ppResources)
{
    *ppResources = nullptr;
    CPdfObject* pValue = nullptr;
    int status = GetInheritedAttribute("Resources", &pValue);
    if (status == PDF_ERR_NOT_FOUND)
        return PDF_OK;
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject resolver(m_pDocument);
    CPdfObject* pResources = Follow(m_pDocument, pValue, &resolver);
    status = PDF_ERR_INVALID;
    if (pResources && pResources->GetType() == PDF_TYPE_DICTIONARY) {
        // Retained before pValue is released and the resolver ends, since the dictionary may be
        // pValue itself or an object held by the resolver.
        pResources->Retain();
        *ppResources = static_cast<CPdfDictionary*>(pResources);
        status = PDF_OK;
    }
    pValue->Release();
    return status;
}
