#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "UPLOADED ASSIGNMENTS" with its title only.
class UploadedAssignmentsPage final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadedAssignmentsPage)

public:
    explicit UploadedAssignmentsPage(QWidget *parent = nullptr);
};
