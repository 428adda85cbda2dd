#pragma once

// Where an exam page's focus losses are recorded: the runner's own monitor of the objective
// part, or the essay session.
class FocusLossRecord
{
public:
    virtual ~FocusLossRecord() = default;
    // A loss began.
    virtual void onBlur() = 0;
    // The loss in progress ended.
    virtual void onFocus() = 0;
};
