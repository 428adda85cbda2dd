#pragma once

// Where an exam page's focus losses are recorded: the runner's own monitor of the objective
// part, or the essay session.
class FocusLossRecord
{
public:
    virtual ~FocusLossRecord() = default;
    // A loss began.
    virtual void onBlur() = 0;
    // A loss that began while another record kept the losses goes on here (the essay part's
    // record takes over the objective part's loss): counted here however short it is here.
    virtual void onLossTakenOver() = 0;
    // The loss in progress ended.
    virtual void onFocus() = 0;
};
