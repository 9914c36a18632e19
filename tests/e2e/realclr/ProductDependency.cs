// A library that the test product needs from its own folder.
namespace ProductDependency
{
    public static class Helper
    {
        public static int Seven() { return 7; }
    }
}
