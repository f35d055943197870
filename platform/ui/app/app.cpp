#include "platform/ui/app/app.hpp"
