#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "MY ASSIGNMENTS" with its title only.
class MadeAssignments final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MadeAssignments)

public:
    explicit MadeAssignments(QWidget *parent = nullptr);
};
