#pragma once

// Marks what a shared library offers other modules. Our libraries build with
// hidden visibility, so the framework code each one links privately (module
// counts, class factories) can never bind to another module's copy.
#define VANDREL_EXPORT __attribute__((visibility("default")))
