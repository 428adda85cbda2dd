#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "DOWNLOADED ASSIGNMENTS" with its title only.
class DownloadedAssignments final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadedAssignments)

public:
    explicit DownloadedAssignments(QWidget *parent = nullptr);
};
