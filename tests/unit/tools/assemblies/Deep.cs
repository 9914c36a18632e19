// Nested namespace declarations, no TargetFramework attribute, Main(string[]) returning nothing.
namespace Outer
{
    namespace Middle.Inner
    {
        public class Start
        {
            public static void Main(string[] args) { }
        }
    }
}
