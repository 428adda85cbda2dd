#include "db_logging.h"

Q_LOGGING_CATEGORY(lcDbServices, "tundro.db_services")
