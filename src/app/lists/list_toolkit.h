#pragma once

// The toolkit of the list pages (exams, assignments, practices; teachers' and students').
//
// How a list plugs in:
//  1. The page holds a ListScaffold (its top bar with TopBarStatus, the search box and the body)
//     and gives it a rebuild function; add the page's own browsing actions to topBar() first,
//     then call enableSelection(bulk action) if the list has selection mode.
//  2. rebuild() reads the page's store (or loaded rows) afresh, filters them with
//     matchesSearch(scaffold->searchText(), {fields...}) and sorts them, then calls exactly one
//     of: showEmpty (the store holds nothing: an EmptyStatePage with the page's line and
//     button), showNoResults(noResultsLine("No exams found for ", text)) when the search
//     matches nothing, or showTiles(count, tile of i, key of i). Tiles are built lazily; a tap
//     runs the tile's onTap, a long press (on lists with selection mode) enters selection mode
//     with that entry selected, and in selection mode taps and check boxes toggle the entry's
//     key. Lists loaded from the backend show showLoading() and showFailure(...) meanwhile.
//  3. The bulk action asks confirmBulkAction(...) (any close but the confirming button is
//     Cancel), works through scaffold->selection().keys() in selection order, and ends with
//     setSelecting(false), which always empties the selection. "Select all" takes the keys
//     listed after the search; keys hidden by a later search stay selected.
//  4. Questions about one entry use askYesNo, the tap chooser chooseAction; both close only
//     through their buttons. Time rules read a LocalClock handed to the page (localNow by
//     default) and the long press a ScreenTimerFactory, so tests step both.
//
// Three roles are one page each, told by a kind that the items' folder builds: the teacher's
// uploaded work (UploadedList with an UploadedKind: exams, assignments, practices), made work
// (MadeList with a MadeKind: exams, assignments) and the student's taken work (TakenList with a
// TakenKind: exams, assignments). A new list of any role is a new kind.

#include "lists/list_dialogs.h"
#include "lists/list_scaffold.h"
#include "lists/list_state.h"
#include "lists/list_widgets.h"
#include "lists/uploaded_list_parts.h"
