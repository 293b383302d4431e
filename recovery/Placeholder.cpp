// Placeholder so the library has a source until the recovery lands.
namespace brevinor {}
