// The shell's sources are added here as they are built.
namespace velmora::shell {
void linkAnchor() {}
}  // namespace velmora::shell
