// Clock times typed into time fields ("HH:MM").

function two(n: number): string {
  return String(n).padStart(2, '0');
}

// 9:3 and 930 are 09:30, 7 is 07:00, 24:00 is invalid (null).
export function parseClock(text: string): string | null {
  const t = text.trim();
  let hours: number;
  let minutes: number;
  let match = /^(\d{1,2})[:.](\d{1,2})$/.exec(t);
  if (match) {
    hours = Number(match[1]);
    // A single minute digit counts as tens.
    minutes = match[2]!.length === 1 ? Number(match[2]) * 10 : Number(match[2]);
  } else if ((match = /^(\d{3,4})$/.exec(t))) {
    hours = Number(match[1]!.slice(0, -2));
    minutes = Number(match[1]!.slice(-2));
  } else if ((match = /^(\d{1,2})$/.exec(t))) {
    hours = Number(match[1]);
    minutes = 0;
  } else {
    return null;
  }
  if (hours > 23 || minutes > 59) return null;
  return `${two(hours)}:${two(minutes)}`;
}

// Up and Down step the time, wrapping around midnight; an unreadable text counts as midnight.
export function stepClock(text: string, minutes: number): string {
  const parsed = parseClock(text) ?? '00:00';
  const [h, m] = parsed.split(':').map(Number) as [number, number];
  const total = (((h * 60 + m + minutes) % 1440) + 1440) % 1440;
  return `${two(Math.floor(total / 60))}:${two(total % 60)}`;
}
