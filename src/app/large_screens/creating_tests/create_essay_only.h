#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "CREATE ESSAY-ONLY EXAM" with its title only.
class CreateEssayOnly final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateEssayOnly)

public:
    explicit CreateEssayOnly(QWidget *parent = nullptr);
};
