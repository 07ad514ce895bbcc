// Keeps the application library non-empty while its folders are being filled.
namespace vrk::app {
int library_anchor = 0;
}
