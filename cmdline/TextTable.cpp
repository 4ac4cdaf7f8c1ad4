#include "TextTable.h"

namespace texts {

const char* const Table[2 * PairCount] = {
    "Auto move",
    "Автом. ходить",
    "Computer auto answer on your move with own one",
    "всегда отвечать на Ваш ход своим ",
    "Move",
    "ходить",
    "Force computer to move",
    "передать ход компьютеру",
    "Take Back",
    "назад",
    "Restart",
    "сначала",
    "1. easy",
    "1. легко",
    "2. medium",
    "2. нормально",
    "3. hard",
    "3. сложно",
    "4. very hard",
    "4. сложнее ",
    "difficulty level",
    "уровень сложности",
    " goes",
    " ходит",
    "wait...",
    "ждите...",
    "Done in        secs.     Vars:          Rating:      .",
    "Думал         сек. Вариантов:          Оценка:         . ",
    "About..",
    "инфо",
    "rating",
    "оценка ситуации ",
    "3 sec/move",
    "3 сек/ход",
    "6 sec/move",
    "6 сек/ход",
    "20 sec/move",
    "20 сек/ход",
    "1 min/move",
    "1 мин/ход",
    // Status texts of situations the first version never reached at rest.
    "Game over. Press Restart for a new game, or Take Back.",
    "Игра окончена. Нажмите «сначала» для новой игры или «назад».",
    "Memory limit reached: the computer has stopped thinking ahead. The game goes on.",
    "Достигнут предел памяти: компьютер больше не думает наперёд. Игра продолжается.",
    "Out of memory: the computer cannot think here. Take Back or Restart to go on.",
    "Не хватает памяти: здесь компьютер думать не может. Нажмите «назад» или «сначала».",
    "Not enough memory to start the game: %1 MB available, %2 MB needed.",
    "Недостаточно памяти, чтобы начать игру: доступно %1 МБ, нужно %2 МБ.",
    "Under the opening rule the first player's second stone goes outside the central 5×5 "
    "square.",
    "По правилу дебюта второй камень первого игрока ставится вне центрального квадрата 5×5.",
    "The game is over: press Take Back or Restart to go on.",
    "Игра окончена: чтобы продолжить, нажмите «назад» или «сначала».",
    // A finished game names its result.
    "Crosses win. Press Restart for a new game, or Take Back.",
    "Крестики выиграли. Нажмите «сначала» для новой игры или «назад».",
    "Noughts win. Press Restart for a new game, or Take Back.",
    "Нолики выиграли. Нажмите «сначала» для новой игры или «назад».",
    "Draw: the board is full. Press Restart for a new game, or Take Back.",
    "Ничья: доска заполнена. Нажмите «сначала» для новой игры или «назад».",
    "Game over",
    "Игра окончена",
    "Memory limit: forgot %1 positions this game can no longer reach and %2 of the deepest "
    "searched. The computer thinks on.",
    "Предел памяти: забыто позиций, недостижимых в этой партии, — %1, самых глубоких из "
    "просчитанных — %2. Компьютер думает дальше.",
    "Thinking: %1 of %2 positions searched.",
    "Компьютер думает: просчитано %1 из %2 позиций.",
    // The thinking loop's own three, then what it tells beside them.
    "Please make your move. Or, you can give it to me, by pressing Move button.",
    "Ваш ход. Или передайте его мне кнопкой «ходить».",
    "Please wait..",
    "Подождите..",
    "Please either switch playing mode or just wait..",
    "Смените режим игры или просто подождите..",
    "The computer is thinking about its move: wait for it, or press Move to have it play now.",
    "Компьютер обдумывает ход: подождите или нажмите «ходить», чтобы он сходил сейчас.",
    "The board changed before your click arrived: look again, and click once more.",
    "Позиция изменилась раньше, чем дошёл ваш щелчок: посмотрите ещё раз и щёлкните снова.",
    "The computer's side is to move: press Move to let it play, or Take Back again to take back "
    "your own move.",
    "Ход за компьютером: нажмите «ходить», чтобы он сходил, или ещё раз «назад», чтобы взять "
    "назад свой ход.",
    "Memory limit: forgot %1 positions this game can no longer reach. The computer thinks on.",
    "Предел памяти: забыто позиций, недостижимых в этой партии, — %1. Компьютер думает дальше.",
    "Memory limit: forgot %1 of the deepest positions searched. The computer thinks on.",
    "Предел памяти: забыто самых глубоких из просчитанных позиций — %1. Компьютер думает дальше.",
    "Crosses win.",
    "Крестики выиграли.",
    "Noughts win.",
    "Нолики выиграли.",
    "Draw: the board is full.",
    "Ничья: доска заполнена.",
    "Nothing to redo: Redo puts back what Take Back took, until another move is made.",
    "Нечего возвращать: «вперёд» возвращает взятое «назад», пока не сделан другой ход.",
    // The board's context menu, beside Move, Take Back and Restart.
    "Redo",
    "вперёд",
    "Move numbers",
    "Номера ходов",
    "Coordinates",
    "Координаты",
    "Under renju the crosses may not play there: it makes six or more in a row.",
    "По правилам рэндзю крестикам туда нельзя: получается шесть или больше в ряд.",
    "Under renju the crosses may not play there: it makes a double four.",
    "По правилам рэндзю крестикам туда нельзя: получается двойная четвёрка.",
    "Under renju the crosses may not play there: it makes a double three.",
    "По правилам рэндзю крестикам туда нельзя: получается двойная тройка.",
};

Pair resultPair(GameEnd end, int shownPly) {
    switch (end) {
    case GameEnd::Five:
        // After a five the side that moved last has won; an odd ply count: the crosses.
        return shownPly % 2 != 0 ? CrossesWin : NoughtsWin;
    case GameEnd::FullBoard:
        return Draw;
    case GameEnd::None:
        break;
    }
    return GameOver;
}

Pair shortResultPair(GameEnd end, int shownPly) {
    switch (resultPair(end, shownPly)) {
    case CrossesWin:
        return CrossesWon;
    case NoughtsWin:
        return NoughtsWon;
    case Draw:
        return BoardFull;
    default:
        break;
    }
    return GameOver;
}

} // namespace texts

namespace texts {

Pair roomMadePair(const Forgotten& f) {
    if (f.deep == 0) {
        return RoomMadeUnreachable;
    }
    return f.unreachable == 0 ? RoomMadeDeep : RoomMade;
}

void forgottenFigures(const Forgotten& f, uint64_t (&figures)[2]) {
    figures[0] = f.unreachable != 0 || f.deep == 0 ? f.unreachable : f.deep;
    figures[1] = f.deep;
}

std::string forgottenText(const Forgotten& f) {
    std::string text = Table[itemOf(roomMadePair(f), English)];
    uint64_t figures[2];
    forgottenFigures(f, figures);
    const char* const marks[] = {"%1", "%2"};
    for (int i = 0; i < 2; ++i) {
        const std::size_t at = text.find(marks[i]);
        if (at != std::string::npos) {
            text.replace(at, 2, std::to_string(figures[i]));
        }
    }
    return text;
}

const char* forbiddenText(Forbidden why) {
    switch (why) {
    case Forbidden::Overline:
        return "overline";
    case Forbidden::DoubleFour:
        return "double four";
    case Forbidden::DoubleThree:
        return "double three";
    case Forbidden::None:
        break;
    }
    return "allowed";
}

} // namespace texts
