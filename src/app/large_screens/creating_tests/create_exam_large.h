#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "CREATE EXAM" with its title only.
class CreateExamLarge final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateExamLarge)

public:
    explicit CreateExamLarge(QWidget *parent = nullptr);
};
