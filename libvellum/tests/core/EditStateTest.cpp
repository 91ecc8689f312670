// Edit states of the pending update: push, pop, undo, redo, the last stable state, the saved
// state and the modified flag, also across closing and reopening the document.

#include "TestCorpus.h"
#include "TestDocumentSave.h"
#include "TestEditSession.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfSerializable.h"
#include "core/PdfUpdate.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// A part of the document whose reload fails on request.
class CFailingPart : public CPdfSerializable {
public:
    int Serialize() override { return PDF_OK; }
    // The status returned here comes back unchanged from the Undo or Redo that triggered the
    // reload, which is how the test tells this failure from a history limit (PDF_ERR_OVERFLOW).
    int Reload() override
    {
        ++m_nReloads;
        return m_bFail ? PDF_ERR_FORMAT : PDF_OK;
    }
    bool m_bFail = false;
    int m_nReloads = 0;
};

// With nInitial pushed states after the initial one, values 3 := k written before push k.
void PushValues(CTestEditSession& session, int nCount)
{
    // Values restart at 1 on each call, so calls with 99 and then 1 leave the last state holding 1
    // again. A failing ASSERT_EQ returns from this helper only; the calling test goes on.
    for (int k = 1; k <= nCount; ++k) {
        ASSERT_EQ(session.WriteValue(3, k), PDF_OK);
        ASSERT_EQ(session.Update()->PushState(), PDF_OK);
    }
}

// The document saved into a new file; the saved bytes, or "" when the save failed (its status
// in *pStatus).
std::string SaveDocument(CTestEditSession& session, int* pStatus)
{
    std::string path = session.PdfPath() + ".saved";
    *pStatus = SaveDocumentTo(session.Document(), path);
    // The file is read only after a successful save, so a partly written one is never taken for a
    // result. The unlink below runs either way, which keeps later saves from meeting an old file.
    std::string bytes = *pStatus == PDF_OK ? ReadWholeFile(path) : std::string();
    unlink(path.c_str());
    return bytes;
}

}  // namespace

TEST(EditStateTest, LimitsOfTheHistory)
{
    // With false the session has no cache file and no initial state is recorded. The history is
    // empty, and each operation on it must fail with its own status instead of touching the
    // document.
    CTestEditSession readOnly(BuildValuesPdf(1), "states-none", false);
    ASSERT_EQ(readOnly.Open(), PDF_OK);
    CPdfUpdate* none = readOnly.Update();
    EXPECT_EQ(none->Undo(), PDF_ERR_OVERFLOW);
    EXPECT_EQ(none->Redo(), PDF_ERR_OVERFLOW);
    EXPECT_EQ(none->PopState(true), PDF_ERR_UNDERFLOW);
    EXPECT_EQ(none->RestoreLastStableState(), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(none->RestoreState(0), PDF_ERR_INVALID);

    CTestEditSession session(BuildValuesPdf(1), "states-limits");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfUpdate* update = session.Update();
    // Opening records the initial state, which is the saved one.
    EXPECT_EQ(update->GetStateCount(), 1u);
    EXPECT_EQ(update->GetLastSavedState(), 0);
    EXPECT_FALSE(update->CanUndo());
    // The history is now state 0 with value 0 and state 1 with value 1, and state 1 is current, so
    // there is nothing to redo.
    PushValues(session, 1);
    EXPECT_EQ(update->Redo(), PDF_ERR_OVERFLOW);
    ASSERT_EQ(update->Undo(), PDF_OK);
    EXPECT_TRUE(update->CanRedo());
    EXPECT_EQ(session.ReadValue(3), 0);
    // The undo landed on state 0, which is the saved one, so the document counts as unmodified
    // although it was edited on the way.
    EXPECT_FALSE(session.Document()->IsModified());
    // Popping below the last state is refused; a push drops what could have been redone.
    EXPECT_EQ(update->PopState(false), PDF_ERR_INVALID);
    ASSERT_EQ(session.WriteValue(3, 5), PDF_OK);
    ASSERT_EQ(update->PushState(), PDF_OK);
    // State 1 with value 1 was dropped and the new state with value 5 took its index: the count
    // stays 2 rather than growing to 3.
    EXPECT_EQ(update->GetStateCount(), 2u);
    EXPECT_FALSE(update->CanRedo());
    EXPECT_EQ(session.ReadValue(3), 5);
}

TEST(EditStateTest, PopWithApplyGoesBackToThePushedValues)
{
    CTestEditSession session(BuildValuesPdf(2), "states-pop");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfUpdate* update = session.Update();
    PushValues(session, 2);
    // These two writes are never pushed. State 2 holds 2 for object 3 and 0 for object 4, and the
    // pop with apply has to bring both back, including the object that no push ever saw changed.
    ASSERT_EQ(session.WriteValue(3, 9), PDF_OK);
    ASSERT_EQ(session.WriteValue(4, 9), PDF_OK);
    ASSERT_EQ(update->PopState(true), PDF_OK);
    EXPECT_EQ(session.ReadValue(3), 2);
    EXPECT_EQ(session.ReadValue(4), 0);
    // The pop applies the last state and then removes it: of three states two remain, and the
    // current index moves from 2 to 1 while the live values are those of the removed state.
    EXPECT_EQ(update->GetStateCount(), 2u);
    EXPECT_EQ(update->GetCurrentStateIndex(), 1);
    // Without apply the live values stay.
    ASSERT_EQ(session.WriteValue(4, 7), PDF_OK);
    ASSERT_EQ(update->PopState(false), PDF_OK);
    EXPECT_EQ(session.ReadValue(4), 7);
    EXPECT_EQ(update->GetStateCount(), 1u);
    // Reopening returns to the values that were live at the last pop, 2 and 7, and not to those of
    // the one remaining state, which holds 0 for both objects.
    ASSERT_EQ(session.Reopen(), PDF_OK);
    EXPECT_EQ(session.ReadValue(3), 2);
    EXPECT_EQ(session.ReadValue(4), 7);
}

TEST(EditStateTest, AHundredStatesAreKeptAndTheSavedOneFollowsTheDrop)
{
    CTestEditSession session(BuildValuesPdf(1), "states-limit");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfUpdate* update = session.Update();
    // The initial state plus 99 pushes make exactly 100, the most the history keeps, so nothing
    // has been dropped yet and the saved state is still at index 0.
    PushValues(session, 99);
    EXPECT_EQ(update->GetStateCount(), 100u);
    EXPECT_EQ(update->GetLastSavedState(), 0);
    PushValues(session, 1);
    EXPECT_EQ(update->GetStateCount(), 100u);
    // The saved initial state is gone: no state is the saved one any more.
    EXPECT_EQ(update->GetLastSavedState(), -1);
    // The current index is 99, so 99 undos succeed and the next one, at index 0, ends the loop
    // with an error.
    int nUndos = 0;
    while (update->Undo() == PDF_OK)
        ++nUndos;
    EXPECT_EQ(nUndos, 99);
    // The oldest kept state is the first push; the document differs from the saved file.
    EXPECT_EQ(session.ReadValue(3), 1);
    EXPECT_TRUE(session.Document()->IsModified());
    // The position reached by undoing outlives the reopen: the current index is 0 of 100 states,
    // not the last one.
    ASSERT_EQ(session.Reopen(), PDF_OK);
    EXPECT_EQ(session.Update()->GetStateCount(), 100u);
    EXPECT_EQ(session.Update()->GetCurrentStateIndex(), 0);
    EXPECT_EQ(session.ReadValue(3), 1);
}

TEST(EditStateTest, ASavedStateThatIsPoppedIsNoLongerTheSavedOne)
{
    CTestEditSession session(BuildValuesPdf(1), "states-saved-pop");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfUpdate* update = session.Update();
    // The initial state is the only one, so this empties the history and takes the saved state
    // with it.
    ASSERT_EQ(update->PopState(false), PDF_OK);
    EXPECT_EQ(update->GetLastSavedState(), -1);
    // The indices start again at 0, the index the saved state had. If the saved index were not
    // cleared by the pop, the undo below would wrongly report an unmodified document.
    PushValues(session, 2);
    ASSERT_EQ(update->Undo(), PDF_OK);
    // State 0 now holds the first edit, not the opened file.
    EXPECT_TRUE(session.Document()->IsModified());
}

TEST(EditStateTest, ASaveMarksTheStateItWrote)
{
    struct SCase {
        const char* name;
        // When set, object 4 is written after the push, so the saved values equal no recorded
        // state.
        bool bWriteAfterPush;
        std::vector<int> steps;  // -1 undo, 1 redo
        bool bModified;
        int nLastSaved;
    };
    // In the first case the save marks state 1, and undo and redo end on it again, hence
    // unmodified. In the second the undo ends on state 0, which is not the marked one. In the last
    // the save matched no state, so even going back to state 1 leaves the document modified.
    const SCase cases[] = {
        {"save after a push, undo, redo", false, {-1, 1}, false, 1},
        {"save after a push, undo", false, {-1}, true, 1},
        {"save of a write after the push", true, {}, false, -1},
        {"save of a write after the push, undo, redo", true, {-1, 1}, true, -1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestEditSession session(BuildValuesPdf(2), "states-saved");
        ASSERT_EQ(session.Open(), PDF_OK);
        CPdfUpdate* update = session.Update();
        PushValues(session, 1);
        if (c.bWriteAfterPush) {
            ASSERT_EQ(session.WriteValue(4, 7), PDF_OK);
        }
        EXPECT_TRUE(session.Document()->IsModified());
        // Starts as an error so that a save that never sets its status cannot pass.
        int status = PDF_ERR_INVALID;
        EXPECT_FALSE(SaveDocument(session, &status).empty());
        ASSERT_EQ(status, PDF_OK);
        // A save clears the flag even when it matches no state; only the later undo or redo
        // compares indices and may set it again.
        EXPECT_FALSE(session.Document()->IsModified());
        for (int nStep : c.steps)
            ASSERT_EQ(nStep < 0 ? update->Undo() : update->Redo(), PDF_OK);
        EXPECT_EQ(update->GetLastSavedState(), c.nLastSaved);
        EXPECT_EQ(session.Document()->IsModified(), c.bModified);
    }
}

TEST(EditStateTest, AFailedUndoOrRedoKeepsTheIndexAndTheValues)
{
    CTestEditSession session(BuildValuesPdf(1), "states-failed-undo");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfUpdate* update = session.Update();
    // Three states with the current one moved to the middle: both an undo and a redo have a
    // target, so the failures below come from the listener and not from the limits.
    PushValues(session, 2);
    ASSERT_EQ(update->Undo(), PDF_OK);
    CFailingPart* part = new CFailingPart;
    ASSERT_EQ(update->AddListener(part), PDF_OK);
    // Switched on only after the part is registered, so that nothing but the undo and the redo
    // under test meets the failure.
    part->m_bFail = true;
    bool bModified = session.Document()->IsModified();
    EXPECT_EQ(update->Undo(), PDF_ERR_FORMAT);
    EXPECT_EQ(update->GetCurrentStateIndex(), 1);
    // Undo would have led to value 0 and redo to value 2. Still reading 1 after each shows that
    // the objects were put back, not just the index.
    EXPECT_EQ(session.ReadValue(3), 1);
    EXPECT_EQ(update->Redo(), PDF_ERR_FORMAT);
    EXPECT_EQ(update->GetCurrentStateIndex(), 1);
    EXPECT_EQ(session.ReadValue(3), 1);
    EXPECT_EQ(session.Document()->IsModified(), bModified);
    // Nothing was recorded: the reopened document is where the failures left it.
    part->m_bFail = false;
    // The part has to leave the listeners before the test releases it, so that the update is not
    // left with a pointer to it when the session reopens.
    update->RemoveListener(part);
    part->Release();
    ASSERT_EQ(session.Reopen(), PDF_OK);
    EXPECT_EQ(session.Update()->GetCurrentStateIndex(), 1);
    EXPECT_EQ(session.ReadValue(3), 1);
    // State 2 survived the failed moves, so it can still be redone.
    EXPECT_TRUE(session.Update()->CanRedo());
}

TEST(EditStateTest, TheLastStableStateDropsLaterWritesForGood)
{
    CTestEditSession session(BuildValuesPdf(2), "states-stable");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfUpdate* update = session.Update();
    PushValues(session, 1);
    // Written after the push and never pushed itself, this value is what the restore has to
    // discard.
    ASSERT_EQ(session.WriteValue(4, 5), PDF_OK);
    ASSERT_EQ(update->RestoreLastStableState(), PDF_OK);
    EXPECT_EQ(session.ReadValue(4), 0);
    EXPECT_EQ(session.ReadValue(3), 1);
    // The next record links from the push, past the dropped write, which stays in the file.
    ASSERT_EQ(session.WriteValue(3, 6), PDF_OK);
    ASSERT_EQ(update->PushState(), PDF_OK);
    // The cache file still contains the record of the dropped write. The reads after the reopen
    // therefore prove that it is skipped by the links between records, not that it was erased.
    EXPECT_NE(session.CacheBytes().find("\r\n4 0 obj << /V 5>>"), std::string::npos);
    ASSERT_EQ(session.Reopen(), PDF_OK);
    EXPECT_EQ(session.ReadValue(4), 0);
    EXPECT_EQ(session.ReadValue(3), 6);
    // The two pushes hold 1 and 6 for object 3. The undo returns to the first, and the dropped 5
    // of object 4 shows up in neither.
    ASSERT_EQ(session.Update()->Undo(), PDF_OK);
    EXPECT_EQ(session.ReadValue(3), 1);
    EXPECT_EQ(session.ReadValue(4), 0);
}

TEST(EditStateTest, PrivateDataIsKeptWithTheStates)
{
    CTestEditSession session(BuildValuesPdf(1), "states-private");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfUpdate* update = session.Update();
    ASSERT_NE(update->GetPrivateData(), nullptr);
    // The length is passed because the value contains a zero byte: measured as a C string it would
    // end after the first character.
    ASSERT_EQ(update->GetPrivateData()->SetString("Note", "a\0b", 3), PDF_OK);
    ASSERT_EQ(update->PushState(), PDF_OK);
    ASSERT_EQ(session.Reopen(), PDF_OK);
    // The update is fetched from the session again after a reopen; the pointer from before must
    // not be used.
    update = session.Update();
    const char* data = nullptr;
    unsigned length = 0;
    ASSERT_EQ(update->GetPrivateData()->GetString("Note", &data, &length), PDF_OK);
    EXPECT_EQ(std::string(data, length), std::string("a\0b", 3));
    // State 0 was recorded before the note was set, so the undo removes the entry and the redo
    // brings it back: private data moves with the states as the objects do.
    ASSERT_EQ(update->Undo(), PDF_OK);
    EXPECT_EQ(update->GetPrivateData()->Find("Note"), nullptr);
    ASSERT_EQ(update->Redo(), PDF_OK);
    EXPECT_NE(update->GetPrivateData()->Find("Note"), nullptr);
}

namespace {

// What the document should show, kept by the rules of the history.
struct SValues {
    std::map<int, int> objects;  // object number -> /V of the changed ones
    // The number the next added object gets. It is part of the values because an undo takes it
    // back too, after which the number is given out again.
    int nNext = 0;
    // A save of a file older than the output version wrote the catalog with /Version.
    bool bVersioned = false;
    // Each push stores the private data anew.
    int nPrivateData = 0;
    bool operator==(const SValues& other) const
    {
        // SModel::Save uses this to decide whether a state is marked as saved. The last two
        // members make values differ even when the objects agree, for example after a pop with
        // apply, where the live push count is one higher than that of the state now current.
        return objects == other.objects && nNext == other.nNext && bVersioned == other.bVersioned &&
               nPrivateData == other.nPrivateData;
    }
};

// A plain copy of the rules CPdfUpdate is expected to follow, holding whole value sets instead of
// records. Each method mirrors one operation and returns the status that operation should give.
// While the history is empty nCurrent is -1.
struct SModel {
    SValues live;
    std::vector<SValues> states;
    int nCurrent = -1;
    int nLastSaved = -1;
    bool bModified = false;
    // The live values at the last push, pop, undo or redo. Writes, saves and RestoreStable leave
    // it alone, so Reopen loses whatever was written since.
    SValues atLastOperation;
    bool bLastWasPop = false;
    bool bStableIsPop = false;
    // Meaningful only while bStableIsPop is set; otherwise the stable values are those of the
    // current state.
    SValues stable;
    bool bStableModified = false;

    // Needs at least one state. The saved index is checked before the state goes, while the last
    // index can still be taken from the size.
    void DeleteLast()
    {
        if (nLastSaved >= static_cast<int>(states.size()) - 1)
            nLastSaved = -1;
        states.pop_back();
    }
    void Push()
    {
        // States after the current one could have been redone and are dropped first. With three
        // states and nCurrent 0, states 2 and 1 go, and only then is the limit checked.
        while (nCurrent < static_cast<int>(states.size()) - 1)
            DeleteLast();
        if (states.size() >= 100) {
            states.erase(states.begin());
            // All indices shift down by one with the dropped state. A saved index of 0 becomes -1,
            // which already means that no state is the saved one.
            if (nLastSaved >= 0)
                --nLastSaved;
        }
        // Counted before the copy, so the live values and the new state are equal and a save right
        // after a push marks it.
        ++live.nPrivateData;
        states.push_back(live);
        nCurrent = static_cast<int>(states.size()) - 1;
        Operated(false);
    }
    void Operated(bool bPop)
    {
        atLastOperation = live;
        bLastWasPop = bPop;
        bStableIsPop = bPop;
        // After a pop the live values may match no remaining state, so a copy is kept to restore
        // from. After a push, undo or redo the current state itself serves.
        if (bPop) {
            stable = live;
            bStableModified = bModified;
        }
    }
    void Write(int nNumber, int nValue)
    {
        live.objects[nNumber] = nValue;
        // With nNext 6, adding object 6 makes it 7, while writing object 4 leaves it unchanged.
        if (nNumber >= live.nNext)
            live.nNext = nNumber + 1;
        bModified = true;
    }
    int Pop(bool bApply)
    {
        // Emptiness has to be tested first: with no states nCurrent is -1 and so is the last
        // index, so the next check would let the pop through.
        if (states.empty())
            return PDF_ERR_UNDERFLOW;
        if (nCurrent != static_cast<int>(states.size()) - 1)
            return PDF_ERR_INVALID;
        // Copied before DeleteLast, which destroys the state the values come from.
        if (bApply)
            live = states.back();
        DeleteLast();
        nCurrent = static_cast<int>(states.size()) - 1;
        if (bApply)
            bModified = nCurrent != nLastSaved;
        Operated(true);
        return PDF_OK;
    }
    int Move(int nStep)
    {
        int nTarget = nCurrent + nStep;
        if (nCurrent < 0 || nTarget < 0 || nTarget >= static_cast<int>(states.size()))
            return PDF_ERR_OVERFLOW;
        // Reached only with a valid target, so a refused move changes nothing in the model.
        nCurrent = nTarget;
        live = states[nCurrent];
        bModified = nCurrent != nLastSaved;
        Operated(false);
        return PDF_OK;
    }
    int RestoreStable()
    {
        // With no state left there is nothing to restore, even if the history was emptied by a pop
        // that kept a copy.
        if (nCurrent < 0)
            return PDF_ERR_NOT_FOUND;
        live = bStableIsPop ? stable : states[nCurrent];
        bModified = bStableIsPop ? bStableModified : nCurrent != nLastSaved;
        return PDF_OK;
    }
    // What the saved file holds.
    SValues Save(bool bOldFile)
    {
        // Taken before bVersioned changes below. The order matters for the comparison too: the
        // first save of an old file can mark its state, but a second one finds bVersioned set in
        // the live values only and marks none.
        SValues saved = live;
        // Only a save of the current state's very values marks it.
        nLastSaved = nCurrent >= 0 && states[nCurrent] == live ? nCurrent : -1;
        if (bOldFile && !live.objects.empty())
            live.bVersioned = true;
        bModified = false;
        bStableModified = false;
        return saved;
    }
    void Reopen()
    {
        // Anything written after the last operation is lost, and the saved index is not carried
        // over, even when the current state had been the saved one.
        live = atLastOperation;
        nLastSaved = -1;
        bModified = !live.objects.empty() || live.bVersioned;
        bStableIsPop = bLastWasPop;
        if (bStableIsPop) {
            stable = live;
            bStableModified = bModified;
        }
        // Opening with an empty history records an initial state, as the first opening does. It
        // counts as saved only if nothing differs from the file.
        if (states.empty()) {
            Push();
            nLastSaved = bModified ? -1 : 0;
        }
    }
};

const int kFileObjects = 3;

// /V of objects 3 on as the values say: 0 for those of the file, -998 past the last one.
void ExpectValues(CTestEditSession& session, const SValues& values)
{
    // Runs to two numbers past the last object, so that objects left over from an undone add are
    // noticed. With nNext 6 it reads 3 to 7 and expects 6 and 7 to be missing.
    for (int n = 3; n < values.nNext + 2; ++n) {
        auto found = values.objects.find(n);
        int want = found != values.objects.end() ? found->second : n < 3 + kFileObjects ? 0 : PDF_ERR_NOT_FOUND;
        ASSERT_EQ(session.ReadValue(n), want) << "object " << n;
    }
}

// The saved file opened on its own, without a cache file, reads as the values say.
void ExpectSavedFile(const std::string& bytes, const std::string& name, const SValues& values)
{
    CTestEditSession saved(bytes, name, false);
    ASSERT_EQ(saved.Open(), PDF_OK);
    // A repair on opening could hide a badly written file behind correct values, so it counts as a
    // failure.
    EXPECT_FALSE(saved.Document()->IsRepaired());
    EXPECT_FALSE(saved.Document()->IsModified());
    ExpectValues(saved, values);
}

// bOldFile: the file is older than the output version, so that a save also writes the catalog.
void RunModel(unsigned nSeed, int nSteps, int nPushWeight, bool bOldFile)
{
    SCOPED_TRACE(nSeed);
    std::string name = "states-model-" + std::to_string(nSeed);
    std::string pdf = BuildValuesPdf(kFileObjects);
    if (!bOldFile)
        pdf.replace(0, 8, "%PDF-1.7");
    CTestEditSession session(pdf, name);
    ASSERT_EQ(session.Open(), PDF_OK);
    SModel model;
    // The file's objects are 3, 4 and 5, so the first added one gets number 6.
    model.live.nNext = kFileObjects + 3;
    model.Push();
    model.nLastSaved = 0;
    // The standard fixes the sequence of mt19937 for a seed, and the plain remainders below keep
    // it portable, so a failing seed and step can be repeated.
    std::mt19937 random(nSeed);
    int nValue = 0;
    for (int step = 0; step < nSteps; ++step) {
        SCOPED_TRACE(step);
        CPdfUpdate* update = session.Update();
        // Values 0 to 13 pick the other operations and the rest are pushes: 4 of 18 with a weight
        // of 3, 41 of 55 with a weight of 40.
        int choice = static_cast<int>(random() % (15 + nPushWeight));
        int expected = PDF_OK, status = PDF_OK;
        if (choice < 4) {
            // Picks an existing object, from 3 to nNext - 1. The values written are all different,
            // so an old value showing through is recognized.
            int nNumber = 3 + static_cast<int>(random() % static_cast<unsigned>(model.live.nNext - 3));
            status = session.WriteValue(static_cast<uint32_t>(nNumber), ++nValue);
            model.Write(nNumber, nValue);
        } else if (choice < 5) {
            CPdfDictionary* dict = CPdfDictionary::Create();
            dict->SetInteger("V", ++nValue);
            uint32_t n = 0, g = 0;
            status = update->AddObject(dict, &n, &g, false);
            dict->Release();
            // The update must give out exactly the number the model expects, also after an undo
            // has taken an added object back.
            EXPECT_EQ(static_cast<int>(n), model.live.nNext);
            model.Write(model.live.nNext, nValue);
        } else if (choice < 7) {
            bool bApply = random() % 2 != 0;
            status = update->PopState(bApply);
            expected = model.Pop(bApply);
        } else if (choice < 9) {
            status = update->Undo();
            expected = model.Move(-1);
        } else if (choice < 11) {
            status = update->Redo();
            expected = model.Move(1);
        } else if (choice < 12) {
            status = update->RestoreLastStableState();
            expected = model.RestoreStable();
        } else if (choice < 13) {
            status = session.Reopen();
            model.Reopen();
        } else if (choice < 14) {
            std::string bytes = SaveDocument(session, &status);
            SValues saved = model.Save(bOldFile);
            // Only the bytes of a successful save are opened. A failed save gives an empty string
            // and is reported by the status comparison below.
            if (status == PDF_OK) {
                ASSERT_NO_FATAL_FAILURE(ExpectSavedFile(bytes, name + "-saved", saved));
            }
        } else {
            status = update->PushState();
            model.Push();
        }
        ASSERT_EQ(status, expected) << "choice " << choice;
        // Fetched again because the step may have been a reopen.
        update = session.Update();
        ASSERT_EQ(update->GetStateCount(), model.states.size());
        ASSERT_EQ(update->GetCurrentStateIndex(), model.nCurrent);
        EXPECT_EQ(update->CanUndo(), model.nCurrent > 0);
        EXPECT_EQ(update->CanRedo(), model.nCurrent < static_cast<int>(model.states.size()) - 1);
        ASSERT_EQ(update->GetLastSavedState(), model.nLastSaved);
        ASSERT_EQ(session.Document()->IsModified(), model.bModified);
        EXPECT_EQ(static_cast<int>(update->GetNextObjectNumber()), model.live.nNext);
        ASSERT_NO_FATAL_FAILURE(ExpectValues(session, model.live));
    }
}

}  // namespace

TEST(EditStateTest, RandomEditingSessionsFollowTheModel)
{
    // Odd seeds run on a file older than the output version and even ones on a current one, so
    // both ways of saving are covered.
    for (unsigned nSeed : {1u, 2u, 3u, 4u, 5u})
        RunModel(nSeed, 250, 3, nSeed % 2 != 0);
    // Mostly pushes: the history reaches its limit and drops its oldest states.
    RunModel(6u, 400, 40, true);
}
