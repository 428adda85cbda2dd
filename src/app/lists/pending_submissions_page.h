#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "PENDING SUBMISSIONS" with its title only.
class PendingSubmissionsPage final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PendingSubmissionsPage)

public:
    explicit PendingSubmissionsPage(QWidget *parent = nullptr);
};
