#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "CREATE ASSIGNMENT" with its title only.
class CreateAssignment final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateAssignment)

public:
    explicit CreateAssignment(QWidget *parent = nullptr);
};
