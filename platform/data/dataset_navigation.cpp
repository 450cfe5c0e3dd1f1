// Moving the cursor and bookmarks. Every move first settles a pending edit (CheckBrowseMode), then
// runs BeforeScroll, moves, and runs AfterScroll.

#include "platform/data/data_error.h"
#include "platform/data/dataset.h"

#include <algorithm>

namespace nfe::data {

// Sets the position and both end flags without firing BeforeScroll or AfterScroll, so callers wrap
// it in those events. refreshCalc runs before notifyScroll, so whatever it refreshes is in place
// when observers hear of the scroll.
void TClientDataSet::scrollTo(qsizetype pos, bool bof, bool eof) {
    m_pos = pos;
    m_bof = bof;
    m_eof = eof;
    refreshCalc();
    notifyScroll();
}

// Puts the cursor back on a remembered row after the view changed, firing no events. A row that is
// no longer in the view falls back to the clamped position: with 5 rows, a fallback of 7 gives 4.
// With no rows the position is 0 and both BOF and EOF are set. With any rows both flags are
// cleared.
void TClientDataSet::placeCursor(std::optional<RowId> row, qsizetype fallback) {
    const qsizetype found = row ? findInView(*row) : -1;
    const qsizetype last = std::max<qsizetype>(0, qsizetype(m_view.size()) - 1);
    m_pos = found >= 0 ? found : std::clamp<qsizetype>(fallback, 0, last);
    m_bof = m_eof = m_view.empty();
}

void TClientDataSet::First() {
    checkActive();
    CheckBrowseMode();
    fire(BeforeScroll);
    // On an empty view First sets both flags; otherwise only BOF.
    scrollTo(0, true, m_view.empty());
    fire(AfterScroll);
}

void TClientDataSet::Last() {
    checkActive();
    CheckBrowseMode();
    fire(BeforeScroll);
    // An empty view gives position 0 with both flags set; otherwise only EOF is set.
    scrollTo(std::max<qsizetype>(0, qsizetype(m_view.size()) - 1), m_view.empty(), true);
    fire(AfterScroll);
}

void TClientDataSet::Next() {
    MoveBy(1);
}

void TClientDataSet::Prior() {
    MoveBy(-1);
}

int TClientDataSet::MoveBy(int distance) {
    checkActive();
    CheckBrowseMode();
    // A zero distance returns before BeforeScroll fires.
    if (distance == 0)
        return 0;
    fire(BeforeScroll);
    // Already past the end in that direction: nothing moves and AfterScroll does not run.
    if ((distance > 0 && m_eof) || (distance < 0 && m_bof))
        return 0;
    const qsizetype count = qsizetype(m_view.size());
    qsizetype target = m_pos + distance;
    bool bof = false, eof = false;
    // Overshooting clamps to the end. At position 3 of 5 rows, MoveBy(4) targets 7, clamps to 4,
    // sets EOF and returns 1.
    if (target >= count) {
        target = count - 1;
        eof = true;
    }
    if (target < 0) {
        target = 0;
        bof = true;
    }
    // With no rows the first clamp gives -1 and the second gives 0, so both flags end up set here.
    if (count == 0)
        bof = eof = true;
    // Returns the distance actually travelled, which can be shorter than the one asked for.
    const int moved = int(target - m_pos);
    scrollTo(target, bof, eof);
    fire(AfterScroll);
    return moved;
}

int TClientDataSet::RecNo() const {
    if (m_state == dsInactive)
        return 0;
    // While an insert buffer is live, the reported number is the 1-based insertion slot, not the
    // cursor position.
    if (m_bufferLive && m_isInsert)
        return int(m_insertPos) + 1;
    return m_view.empty() ? 0 : int(m_pos) + 1;
}

void TClientDataSet::SetRecNo(int recNo) {
    checkActive();
    CheckBrowseMode();
    if (m_view.empty())
        return;
    // Out-of-range numbers are clamped: SetRecNo(0) goes to the first record, and 99 on 10 rows
    // goes to the last. Both end flags are cleared.
    const qsizetype target = std::clamp<qsizetype>(recNo, 1, qsizetype(m_view.size())) - 1;
    // Asking for the current record fires no events.
    if (target == m_pos)
        return;
    fire(BeforeScroll);
    scrollTo(target, false, false);
    fire(AfterScroll);
}

TBookmark TClientDataSet::GetBookmark() const {
    const std::optional<RowId> row = currentRow();
    // A bookmark pairs the row id with the current m_generation. With no current row it is an
    // empty TBookmark.
    return row ? TBookmark{qint64(*row), m_generation} : TBookmark{};
}

bool TClientDataSet::BookmarkValid(const TBookmark& bookmark) const {
    // A bookmark is refused once m_generation has changed, once its row is no longer live, or
    // while the current filter or status filter hides the row.
    return Active() && bookmark.generation == m_generation && bookmark.row >= 0 &&
           m_store.isLive(RowId(bookmark.row)) && findInView(RowId(bookmark.row)) >= 0;
}

void TClientDataSet::GotoBookmark(const TBookmark& bookmark) {
    checkActive();
    CheckBrowseMode();
    // The check runs before BeforeScroll, so a failed GotoBookmark fires no scroll events and
    // leaves the cursor where it was.
    if (!BookmarkValid(bookmark))
        throw EDatabaseError(QStringLiteral("Registro não encontrado em %1").arg(m_name));
    const qsizetype pos = findInView(RowId(bookmark.row));
    fire(BeforeScroll);
    scrollTo(pos, false, false);
    fire(AfterScroll);
}

} // namespace nfe::data
