#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "REVIEW SUBMITTED ASSIGNMENTS" with its title only.
class TakenAssignments final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TakenAssignments)

public:
    explicit TakenAssignments(QWidget *parent = nullptr);
};
