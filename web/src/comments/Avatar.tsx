// The round mark of a comment's author: the first letter of the name on the author's colour.
import { avatarOf, type Author } from "./model";

export function Avatar({ author, agentColor, size = 18 }: { author: Author | undefined; agentColor: (actor: string) => string; size?: number }) {
  const look = avatarOf(author, agentColor);
  return (
    <span className="comment-avatar" aria-hidden="true" data-color={look.background}
      style={{ width: size, height: size, background: look.background, color: look.color, fontSize: Math.round(size * 0.55) }}>
      {look.letter}
    </span>
  );
}
