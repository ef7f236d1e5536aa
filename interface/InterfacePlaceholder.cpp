// The popover's sources are added here as they are built.
namespace velmora::interface {
void linkAnchor() {}
}  // namespace velmora::interface
