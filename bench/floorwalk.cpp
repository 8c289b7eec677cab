// The whole-process floor: a plain program that parses a file with pugixml and walks one
// section's value elements, for comparing with `orvanta-cli list` and `resave` under
// /usr/bin/time. Usage: floorwalk FILE SECTION-ELEMENT (POS1, POS2 or POS3).

#include <pugixml.hpp>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    pugi::xml_document document;
    if (!document.load_file(argv[1]))
        return 1;
    size_t walked = 0;
    for (pugi::xml_node value = document.document_element().child(argv[2]).first_child(); value;
         value = value.next_sibling())
        walked += std::strlen(value.name()) + std::strlen(value.child_value());
    std::printf("%zu\n", walked);
    return 0;
}
