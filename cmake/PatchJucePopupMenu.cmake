# JUCE 8.0.6 lays a pop-up menu opened at a rectangle (a button) out no taller than the whole
# screen, and then slides it along the screen until it fits: a menu taller than the room below
# and above its button ends up over the button (the 45-row preset menu does on a 1080-pixel
# screen when the editor is in the middle), and the click meant to close it chooses an item.
# The module therefore compiles JUCE's GUI module with a copy of the menus' source in which
# such a menu keeps to one side of its rectangle: below when it fits there or when there is at
# least as much room below as above, else above (JUCE's own choice), and no taller than the
# room on that side; what does not fit scrolls. A menu that scrolls also scrolls to the item
# the keys move to, without moving its window, so that Up and Down never leave the highlight
# out of sight. Any other version of the file is refused (cmake/JuceSourceCopies.cmake).

include(JuceSourceCopies)

function(morvalent_patch_juce_popup_menu)
  set(original "${MORVALENT_JUCE_MODULES_DIR}/juce_gui_basics/menus/juce_PopupMenu.cpp")
  set(patched "${CMAKE_BINARY_DIR}/juce_patched/juce_gui_basics/menus/juce_PopupMenu.cpp")
  set(what "the menus beside their buttons")

  set(old_side [=[
            if (options.getPreferredPopupDirection() == Options::PopupDirection::upwards)
                y = (heightToUse < spaceOver - bufferHeight  || spaceOver >= spaceUnder) ? target.getY() - heightToUse
                                                                                         : target.getBottom();
            else
                y = (heightToUse < spaceUnder - bufferHeight || spaceUnder >= spaceOver) ? target.getBottom()
                                                                                         : target.getY() - heightToUse;
]=])

  set(new_side [=[
            const auto below = options.getPreferredPopupDirection() == Options::PopupDirection::upwards
                                 ? ! (heightToUse < spaceOver - bufferHeight || spaceOver >= spaceUnder)
                                 : (heightToUse < spaceUnder - bufferHeight || spaceUnder >= spaceOver);

            // Morvalent: the menu stays on its side of the rectangle, no taller than the room
            // there (the clamp below keeps 6 pixels under a menu and 1 above it); the rest
            // scrolls. Slid along the screen instead, it would cover what it was opened from.
            const auto room = below ? spaceUnder - 6 : spaceOver - 1;

            if (heightToUse > room && room > 0)
            {
                // Laid out again from the items' own widths: the first layout stretched them to
                // the column's.
                for (auto* item : items)
                {
                    int itemW = 80, itemH = 16;
                    item->getIdealSize (itemW, itemH, options.getStandardItemHeight());
                    item->setSize (itemW, item->getHeight());
                }

                layoutMenuItems (parentArea.getWidth() - 24, room, widthToUse, heightToUse);
            }

            y = below ? target.getBottom() : target.getY() - heightToUse;
]=])

  set(old_select [=[
                if (canBeTriggered (mic->item) || hasActiveSubMenu (mic->item))
                {
                    setCurrentlyHighlightedChild (mic);
                    return;
                }
]=])

  set(new_select [=[
                if (canBeTriggered (mic->item) || hasActiveSubMenu (mic->item))
                {
                    setCurrentlyHighlightedChild (mic);
                    scrollToShow (*mic);
                    return;
                }
]=])

  set(old_scroll [=[
    bool canScroll() const noexcept                 { return childYOffset != 0 || needsToScroll; }
]=])

  set(new_scroll [=[
    // Morvalent: a menu taller than its window scrolls to show the item the keys moved to,
    // clear of the scroll arrows; the window stays where it is.
    void scrollToShow (const ItemComponent& item)
    {
        if (! canScroll())
            return;

        const auto zone = PopupMenuSettings::scrollZone;

        if (item.getY() < zone)
            alterChildYPos (item.getY() - zone);
        else if (item.getBottom() > getHeight() - zone)
            alterChildYPos (item.getBottom() - (getHeight() - zone));
    }

    bool canScroll() const noexcept                 { return childYOffset != 0 || needsToScroll; }
]=])

  morvalent_mended_juce_copy("${original}" "9bdedac69309d49056136926d989bec9c49816b8085d4a212af4ba088b73f430"
                             "${patched}" "${what}" old_side new_side old_select new_select old_scroll new_scroll)
  morvalent_compile_mended_juce_file(juce_gui_basics menus/juce_PopupMenu.cpp)
endfunction()
