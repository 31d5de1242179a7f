#include "app/setup.h"

namespace vextral::app {

void setup_app(AppServices& /*services*/) {}

}  // namespace vextral::app
