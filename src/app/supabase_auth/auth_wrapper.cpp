#include "supabase_auth/auth_wrapper.h"

AuthWrapper::AuthWrapper(QWidget *parent)
    : PlaceholderPage(QStringLiteral("Tundro - Taking education to the future"), parent)
{}
