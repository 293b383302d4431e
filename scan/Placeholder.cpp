// Placeholder so the library has a source until the scan engine lands.
namespace brevinor {}
