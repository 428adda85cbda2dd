#include "logging.h"

Q_LOGGING_CATEGORY(lcRichText, "tundro.richtext")
